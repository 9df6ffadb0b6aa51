// Sending the outbox.
#include "store/desk/read_sender.h"

#include "platform/files.h"
#include "store/desk/read_outbox.h"
#include "store/data/store_reads.h"

#include <optional>
#include <vector>

namespace {

// The reads of the oldest waiting files, as many as go into one statement.
struct OutboxBatch {
    std::vector<StoredRead> reads;
    // Per file, oldest first: where its reads end in reads; nullopt for a file that could
    // not be read or made out.
    std::vector<std::optional<size_t>> ends;
};

// Reads files from the front of the outbox without removing any; ends gets one entry per file
// taken, so SendOutbox can settle them in the same order.
OutboxBatch LoadBatch(const ReadOutbox& outbox)
{
    OutboxBatch batch;
    long long reads = 0;
    long long bytes = 0;
    for (const ReadOutbox::File& file : outbox.Waiting()) {
        // The limits apply only from the second file on: a first file over them still goes alone,
        // otherwise the batch would stay empty and the sending would never get past it.
        if (!batch.ends.empty() && (reads + file.reads > static_cast<long long>(ReadBatch::kMaxReads) ||
                                    bytes + file.bytes > static_cast<long long>(ReadBatch::kMaxBytes)))
            break;
        reads += file.reads;
        bytes += file.bytes;
        const FileContents contents = ReadWholeFile(file.path);
        std::optional<std::vector<StoredRead>> decoded =
            contents.state == FileContents::State::Read ? DecodeOutboxReads(contents.bytes.view()) : std::nullopt;
        if (!decoded) {
            // The empty entry keeps ends in step with the waiting files.
            batch.ends.push_back(std::nullopt);
            continue;
        }
        for (StoredRead& read : *decoded)
            batch.reads.push_back(std::move(read));
        // A running total: files of 3 and 2 reads give ends 3 and 5.
        batch.ends.push_back(batch.reads.size());
    }
    return batch;
}

} // namespace

SendOutcome SendOutbox(PgConnection& connection, const StoreDesk& desk, ReadOutbox& outbox,
                       std::chrono::steady_clock::time_point until, const std::function<bool()>& yield)
{
    SendOutcome outcome;
    do {
        const OutboxBatch batch = LoadBatch(outbox);
        const StoreBatchResult result = StoreReads(connection, desk, batch.reads);
        // Leaves before any file is settled, so the whole batch stays waiting.
        if (result.unreachable) {
            outcome.unreachable = true;
            outcome.failure = result.failure;
            break;
        }
        outcome.sent += result.stored + result.alreadyThere;
        size_t begin = 0;
        // One cursor serves all the files, which relies on the refused indexes into batch.reads
        // being in ascending order.
        auto refused = result.refused.begin();
        // Each entry settles exactly one file, the oldest then waiting.
        for (const std::optional<size_t>& end : batch.ends) {
            if (!end) {
                outbox.Refused({}, true);
                continue;
            }
            std::vector<StoredRead> refusedHere;
            for (; refused != result.refused.end() && *refused < *end; ++refused)
                refusedHere.push_back(batch.reads[*refused]);
            // With ends 3 and 5 and only index 3 refused, the first file is sent; the second has 1
            // refused of 5 - 3 = 2, so not all.
            if (refusedHere.empty())
                outbox.Sent();
            else
                outbox.Refused(refusedHere, refusedHere.size() == *end - begin);
            begin = *end;
        }
    } while (!outbox.Waiting().empty() && std::chrono::steady_clock::now() < until && !(yield && yield()));
    return outcome;
}
