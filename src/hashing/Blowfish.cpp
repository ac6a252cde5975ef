/*
 * Gives the cipher its starting tables and wraps encryptWords() for callers that hold a block as
 * bytes.
 */
#include "hashing/Blowfish.h"

#include <cstring>

void blowfishInitState(BlowfishState &State)
{
    std::memcpy(State.sBoxes, SBox, sizeof State.sBoxes);
    std::memcpy(State.pArray, PBox, sizeof State.pArray);
}

static uint32_t readBigEndian(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static void writeBigEndian(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void blowfishEncryptBlock(const BlowfishState &Data, const void *InData, void *OutData)
{
    const auto *in = static_cast<const uint8_t *>(InData);
    // Both words are read before anything is written, which is what lets InData and OutData be the
    // same buffer.
    uint32_t l = readBigEndian(in), r = readBigEndian(in + 4);
    blowfish_detail::encryptWords(Data, l, r);
    auto *out = static_cast<uint8_t *>(OutData);
    writeBigEndian(out, l);
    writeBigEndian(out + 4, r);
}
