#pragma once
#include <cstdint>

// Blowfish state: about 4 KB, a plain value held by whoever runs the key schedule.
struct BlowfishState {
    uint8_t initBlock[8];   // not used by bcrypt
    uint8_t lastBlock[8];   // not used by bcrypt
    uint32_t sBoxes[4][256];
    uint32_t pArray[18];
};

extern const uint32_t PBox[18];
extern const uint32_t SBox[4][256];

void blowfishInitState(BlowfishState &State);
// Encrypts one 8-byte block (two big-endian words); InData and OutData may be the same buffer.
void blowfishEncryptBlock(const BlowfishState &Data, const void *InData, void *OutData);

namespace blowfish_detail {

inline uint32_t F(const BlowfishState &s, uint32_t x)
{
    return ((s.sBoxes[0][x >> 24] + s.sBoxes[1][(x >> 16) & 0xFF]) ^ s.sBoxes[2][(x >> 8) & 0xFF])
        + s.sBoxes[3][x & 0xFF];
}

// The 16 rounds on a block already split into its two words; the hot path of bcrypt.
inline void encryptWords(const BlowfishState &s, uint32_t &left, uint32_t &right)
{
    uint32_t l = left ^ s.pArray[0], r = right;
#pragma GCC unroll 8
    for (int i = 1; i <= 16; i += 2) {
        r ^= F(s, l) ^ s.pArray[i];
        l ^= F(s, r) ^ s.pArray[i + 1];
    }
    left = r ^ s.pArray[17];
    right = l;
}

} // namespace blowfish_detail
