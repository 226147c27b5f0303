// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), bit-identical to the
// byte-wise table algorithm: folded with carry-less multiplication where the
// processor has it, else sixteen bytes per step through sixteen tables.
#include <array>

#include "toolbox/fileops.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOVEK_CRC_CLMUL 1
#endif

namespace {

// ---------------------------------------------------------------- tables
// Table k gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < 16; ++k) {
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  }
  return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The four bytes of word, as the bytes k + 3 .. k of a sixteen-byte step.
uint32_t FoldWord(uint32_t word, size_t k) {
  return kCrcTables[k + 3][word & 0xFFu] ^ kCrcTables[k + 2][(word >> 8) & 0xFFu] ^
         kCrcTables[k + 1][(word >> 16) & 0xFFu] ^ kCrcTables[k][word >> 24];
}

// c is the running register (not inverted).
uint32_t CrcTablesUpdate(uint32_t c, const unsigned char* p, size_t n) {
  for (; n >= 16; p += 16, n -= 16) {
    c = FoldWord(Load32(p) ^ c, 12) ^ FoldWord(Load32(p + 4), 8) ^ FoldWord(Load32(p + 8), 4) ^
        FoldWord(Load32(p + 12), 0);
  }
  for (; n > 0; ++p, --n) c = (c >> 8) ^ kCrcTables[0][(c ^ *p) & 0xFFu];
  return c;
}

#ifdef ZOVEK_CRC_CLMUL
// ---------------------------------------------------------------- folding
// Four 128-bit lanes are folded 64 bytes ahead, then into one lane, 16 bytes
// at a time, and the last 128 bits are Barrett-reduced to 32. The constants
// are powers of x modulo the polynomial, in the reflected domain.
constexpr size_t kClmulMin = 64;

#define ZOVEK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

ZOVEK_CLMUL_TARGET __m128i Load128(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried 128 bits on and added to next: each 64-bit half times its constant.
ZOVEK_CLMUL_TARGET __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

ZOVEK_CLMUL_TARGET uint32_t CrcClmulUpdate(uint32_t c, const unsigned char* p, size_t n) {
  // REQUIRES: n >= 64 and a multiple of 16.
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
  p += 64, n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, k1k2, Load128(p));
    x2 = Fold(x2, k1k2, Load128(p + 16));
    x3 = Fold(x3, k1k2, Load128(p + 32));
    x4 = Fold(x4, k1k2, Load128(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, k3k4, Load128(p));

  // 128 bits to 64.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
  // Barrett reduction to 32 bits.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HaveClmul() {
  // Asked each time: a load of what the runtime found at start, no state of ours.
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#endif

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t c = ~crc;
#ifdef ZOVEK_CRC_CLMUL
  if (n >= kClmulMin && HaveClmul()) {
    size_t folded = n & ~static_cast<size_t>(15);
    c = CrcClmulUpdate(c, p, folded);
    p += folded, n -= folded;
  }
#endif
  return ~CrcTablesUpdate(c, p, n);
}
