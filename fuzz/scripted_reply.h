// The frame of the formatted-read fuzz targets: the input's first byte picks one of the target's formats
// and how the scripted device delivers the reply; the rest is the reply, read through CInstrBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "fakes/fake_enum_formatter.h"
#include "fakes/recording_error_reporter.h"
#include "fakes/scripted_low_level_io.h"
#include "formatted_io/instr_buffer.h"

inline constexpr size_t kChunkSizes[] = {SIZE_MAX, 1, 2, 3, 7, 64, 4095, 4096};

// In chunks of at most `chunk` bytes with END after the last, or as a socket (reads end at each line feed,
// also one inside binary data), under a read buffer of `readBuffer` bytes. The socket modes come early, so
// that targets with many formats reach them too.
struct Delivery {
  size_t chunk;
  bool socket;
  LONG readBuffer;
};
inline constexpr Delivery kDeliveries[] = {
    {SIZE_MAX, false, 4096}, {1, false, 4096}, {SIZE_MAX, true, 4096}, {3, false, 4096},
    {SIZE_MAX, true, 3},     {7, false, 4096}, {64, false, 4096},      {4095, false, 4096},
};

// Built from an input of at least one byte.
template <class Format, size_t N>
struct ScriptedReply {
  ScriptedReply(const Format (&formats)[N], const uint8_t* data, size_t size) : format(formats[data[0] % N]) {
    const Delivery& delivery = kDeliveries[(data[0] / N) % std::size(kDeliveries)];
    device.SetChunkSize(delivery.chunk);
    if (delivery.socket) device.ServeAsSocket('\n');
    buffer.SetBufferSize(0, delivery.readBuffer);
    device.QueueReply(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }

  const Format& format;
  ScriptedLowLevelIo device;
  RecordingErrorReporter reporter;
  FakeEnumFormatter enums;
  CInstrBuffer buffer{&device, &reporter, "\n", "\n"};
};
