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
    if (algorithm == DigestAlgorithm::MD2) return 0;
    // The same messages as streams, fed in pieces of a size the first byte's
    // upper bits pick (whole blocks and odd cuts alike).
    const std::size_t piece = 1 + (std::size_t(data[0] >> 2) * 37) % 700;
    for (LaneKernel kernel :
         {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512}) {
        if (!LaneKernelSupported(kernel, algorithm)) continue;
        LaneStreams streams(algorithm, kernel, messages.size());
        std::vector<std::size_t> offset(messages.size(), 0);
        std::vector<uint8_t> ended(messages.size(), 0);
        for (bool busy = !messages.empty(); busy;) {
            busy = false;
            std::vector<std::span<const uint8_t>> pieces(messages.size());
            std::vector<uint8_t> last(messages.size(), 0);
            for (std::size_t i = 0; i < messages.size(); ++i) {
                if (ended[i]) continue;  // an ended stream takes empty pieces
                const std::size_t n = std::min(piece, messages[i].size() - offset[i]);
                pieces[i] = messages[i].subspan(offset[i], n);
                offset[i] += n;
                last[i] = ended[i] = offset[i] == messages[i].size();
                busy = busy || !ended[i];
            }
            streams.Update(pieces, last);
        }
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (std::memcmp(streams.Digest(i), want.data() + i * digestSize, digestSize))
                std::abort();
    }
    return 0;
}
