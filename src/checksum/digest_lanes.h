#pragma once
// The compression loops behind DigestMessages, one per algorithm and width.
// State is lane-major per word: word w of lane l is state[w * lanes + l], so a
// kernel loads each word of all lanes as one vector.
#include <cstddef>
#include <cstdint>

namespace kelvane::checksum::lanes {

// Runs nBlocks 64-byte blocks through every lane; lane l reads
// blocks[l] + 64 * i for block i. Every pointer must be readable for all
// nBlocks blocks (an idle lane points at a busy lane's data).
using WordCompressFn = void (*)(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);

// MD2's 48-byte work state and 16-byte checksum, byte k of lane l at
// x[k * lanes + l] and c[k * lanes + l]; blocks are 16 bytes.
using Md2CompressFn = void (*)(uint8_t* x, uint8_t* c, const uint8_t* const* blocks,
                               std::size_t nBlocks);

constexpr std::size_t kPortableLanes = 4;
constexpr std::size_t kAvx2Lanes = 8;
constexpr std::size_t kAvx512Lanes = 16;
constexpr std::size_t kAvx512HalfLanes = 8;  // AVX-512VL in ymm registers
constexpr std::size_t kMd2PortableLanes = 4;
constexpr std::size_t kMd2VbmiLanes = 64;

void Md4Portable(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Md5Portable(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Sha1Portable(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Md2Portable(uint8_t* x, uint8_t* c, const uint8_t* const* blocks, std::size_t nBlocks);

void Md4Avx2(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Md5Avx2(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Sha1Avx2(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);

void Md4Avx512(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Md5Avx512(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Sha1Avx512(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
// The AVX-512 kernels at half width, for streams that fill eight lanes or
// fewer (LaneStreams).
void Md4Avx512Half(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Md5Avx512Half(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Sha1Avx512Half(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks);
void Md2Vbmi(uint8_t* x, uint8_t* c, const uint8_t* const* blocks, std::size_t nBlocks);

// The MD2 substitution table (digits of pi), shared by every MD2 kernel.
extern const uint8_t kMd2Sbox[256];

}  // namespace kelvane::checksum::lanes
