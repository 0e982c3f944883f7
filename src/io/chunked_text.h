// The characters of a reply as they arrive, kept in blocks: growing never moves what has arrived, so a
// reply that keeps coming costs no copying while it is read (a doubled string of 64 MiB takes a quarter of
// a second to fill with its old contents), and the whole is copied once, when the reply is complete.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

template <class Char>
class CChunkedText {
 public:
  // Room for count more characters behind the text; Keep(n) then keeps the first n of them.
  Char* Extend(size_t count) {
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < count) {
      m_blocks.emplace_back();
      m_blocks.back().reserve(std::max(count, kBlockSize));
    }
    std::basic_string<Char>& block = m_blocks.back();
    m_extendedAt = block.size();
    block.resize(m_extendedAt + count);
    return block.data() + m_extendedAt;
  }
  void Keep(size_t n) {
    m_blocks.back().resize(m_extendedAt + n);
    m_size += n;
  }
  void Append(const Char* text, size_t n) {
    std::copy_n(text, n, Extend(n));
    Keep(n);
  }

  size_t size() const { return m_size; }
  // The first block: all of a text up to 64 KiB, the start of a longer one.
  std::basic_string_view<Char> Start() const {
    return m_blocks.empty() ? std::basic_string_view<Char>() : std::basic_string_view<Char>(m_blocks.front());
  }
  // Copies the text to dest, which has room for size() characters.
  void CopyTo(Char* dest) const {
    for (const auto& block : m_blocks) dest = std::copy(block.begin(), block.end(), dest);
  }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;

  std::vector<std::basic_string<Char>> m_blocks;
  size_t m_extendedAt = 0;
  size_t m_size = 0;
};
