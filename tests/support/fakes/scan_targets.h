// Scan targets named by letters, for the table tests and the fuzzer (no test framework here).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "formatted_io/format_arg.h"

inline constexpr int kUntouched = -999;

// One of each target kind. Codes: i int32_t, h int16_t, b uint8_t, I int64_t, f float, d double,
// c char[16] (rendered up to its NUL), s std::string, B BSTR, #N an int32_t count holding N,
// 0 a null int32_t*.
struct ScanTargets {
  int32_t i[3] = {kUntouched, kUntouched, kUntouched};
  int16_t h = kUntouched;
  uint8_t b = 7;
  int64_t I = kUntouched;
  float f = kUntouched;
  double d[2] = {kUntouched, kUntouched};
  char c[2][16] = {};
  std::string s[2] = {"~", "~"};
  BSTR B = nullptr;
  int32_t count[2] = {};

  ~ScanTargets() { SysFreeString(B); }

  // The arguments for the codes, in order; each letter takes its next unused target.
  std::vector<FormatArg> Args(const std::string& codes) {
    std::vector<FormatArg> args;
    int ints = 0, doubles = 0, chars = 0, strings = 0, counts = 0;
    std::istringstream in(codes);
    for (std::string code; in >> code;) {
      switch (code[0]) {
        case 'i': args.emplace_back(&i[ints++]); break;
        case 'h': args.emplace_back(&h); break;
        case 'b': args.emplace_back(&b); break;
        case 'I': args.emplace_back(&I); break;
        case 'f': args.emplace_back(&f); break;
        case 'd': args.emplace_back(&d[doubles++]); break;
        case 'c': args.emplace_back(c[chars++]); break;
        case 's': args.emplace_back(&s[strings++]); break;
        case 'B': args.emplace_back(&B); break;
        case '#':
          count[counts] = std::atoi(code.c_str() + 1);
          args.emplace_back(&count[counts++]);
          break;
        case '0': args.emplace_back(static_cast<int32_t*>(nullptr)); break;
      }
    }
    return args;
  }

  std::string Render(const std::string& codes) const {
    std::string text;
    int ints = 0, doubles = 0, chars = 0, strings = 0, counts = 0;
    auto number = [](double v) {
      if (v == kUntouched) return std::string("~");
      std::ostringstream out;
      out << v;
      return out.str();
    };
    std::istringstream in(codes);
    for (std::string code; in >> code;) {
      if (!text.empty()) text += '|';
      switch (code[0]) {
        case 'i': text += i[ints] == kUntouched ? "~" : std::to_string(i[ints]); ++ints; break;
        case 'h': text += h == kUntouched ? "~" : std::to_string(h); break;
        case 'b': text += b == 7 ? "~" : std::to_string(b); break;
        case 'I': text += I == kUntouched ? "~" : std::to_string(I); break;
        case 'f': text += number(f); break;
        case 'd': text += number(d[doubles++]); break;
        case 'c': text += c[chars++]; break;
        case 's': text += s[strings++]; break;
        case 'B': text += B ? BstrToAnsi(B) : "~"; break;
        case '#': text += "#" + std::to_string(count[counts++]); break;
        case '0': text += "null"; break;
      }
    }
    return text;
  }
};
