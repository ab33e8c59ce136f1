// Splits the input into messages and checks every kernel this processor has
// against nettle, one message at a time. The first byte picks the algorithm;
// each message is preceded by a 2-byte length (cut short by the input's end),
// so the fuzzer controls lengths, remainders and the batch size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checksum/multi_digest.h"

using namespace kelvane::checksum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const DigestAlgorithm algorithm = DigestAlgorithm(data[0] % 4);
    std::size_t pos = 1;
    std::vector<std::span<const uint8_t>> messages;
    while (pos + 2 <= size && messages.size() < 200) {
        std::size_t length = std::size_t(data[pos]) | std::size_t(data[pos + 1]) << 8;
        pos += 2;
        length = std::min(length, size - pos);
        messages.emplace_back(data + pos, length);
        pos += length;
    }
    const std::size_t digestSize = DigestSize(algorithm);
    std::vector<uint8_t> want(messages.size() * digestSize);
    for (std::size_t i = 0; i < messages.size(); ++i)
        DigestOne(algorithm, messages[i], want.data() + i * digestSize);
    for (LaneKernel kernel :
         {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512}) {
        if (!LaneKernelSupported(kernel, algorithm)) continue;
        for (LaneUse use : {LaneUse::AllInLanes, LaneUse::Balanced}) {
            std::vector<uint8_t> got(want.size());
            DigestMessages(algorithm, kernel, messages, got, use);
            if (got != want) std::abort();
        }
    }
    return 0;
}
