// Reads the bytes that reach the instrument as the instrument reads them, by the program-message rules of
// IEEE 488.2, to tell where its lines end and which of them ask for a reply:
// - a string in double or single quotes is text (a doubled quote stays inside it);
// - '#' and a digit 1-9 start a definite-length block: the digit counts the length digits, the length
//   counts the data bytes; every data byte, a line feed too, is data, and the line goes on after the block;
// - "#0" starts an indefinite-length block, which runs to the message's end: on a socket the instrument sees
//   no END, and the line feed that ends the message ends the block;
// - "#H", "#Q" and "#B" (either case) start a non-decimal number; any other '#' is text;
// - a line ends at a line feed outside strings and block data, and it asks for one reply when it holds a
//   '?' outside them.
// The reading carries across writes: a string, a block header or block data may be split between them, and
// END, which a socket does not carry, ends nothing.
#pragma once

#include <cstdint>
#include <string_view>

class CProgramMessageScanner {
 public:
  static constexpr char kLineEnd = '\n';

  // Reads bytes sent to the instrument. Returns how many lines that ask for a reply ended among them.
  uint64_t Scan(std::string_view bytes);
  // Bytes of a line were read and its end was not.
  bool LineOpen() const { return m_bLineOpen; }
  // Whether a line feed sent now ends the open line: it does not inside a string or block data.
  bool LineEndEndsLine() const;
  // Forgets the open line: its bytes make no command.
  void Reset() { *this = CProgramMessageScanner(); }

 private:
  enum class State : uint8_t {
    kText,
    kString,            // inside quotes
    kStringMayEnd,      // after the closing quote, or the first of two inside
    kHash,              // after a '#' in text
    kBlockLength,       // reading the length digits of a definite block
    kBlockData,         // inside a definite block's data
    kIndefiniteBlock,   // inside an indefinite block's data: to the line feed that ends the message
  };

  State m_state = State::kText;
  char m_quote = 0;
  bool m_bLineOpen = false;
  bool m_bQuery = false;  // the open line holds a '?' outside strings and block data
  uint32_t m_nLengthDigitsLeft = 0;
  uint64_t m_nDataLeft = 0;  // the length read so far, then the data bytes still to come
};
