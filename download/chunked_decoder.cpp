/*
 * Runs a state machine over the body one byte at a time, except that chunk data goes to the sink
 * in whole runs. The phase, the bytes left in the chunk and the count of size digits persist
 * between Feed calls, so a block may end anywhere, even inside a size or between CR and LF. A
 * malformed byte or a refusing sink leaves the decoder broken until Reset, which must come before
 * each new body.
 */
#include "download/chunked_decoder.h"

namespace pelkan {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A chunk larger than this cannot be meant for a file on the phone.
constexpr unsigned int kLargestChunk = 0x7FFFFFFF;

} // namespace

ChunkedDecoder::ChunkedDecoder() {
    Reset();
}

void ChunkedDecoder::Reset() {
    phase = PHASE_SIZE;
    remaining = 0;
    digits = 0;
}

int ChunkedDecoder::Feed(char *bytes, int count, Sink sink, void *context) {
    int i = 0;
    while (i < count) {
        if (phase == PHASE_DONE)
            return 1;
        if (phase == PHASE_BROKEN)
            return 0;
        char c = bytes[i];
        switch (phase) {
        case PHASE_SIZE: {
            int value = HexValue(c);
            if (value >= 0) {
                // Tested before the shift, so the size never passes 0x7FFFFFFF and the top bits
                // are never lost. For "1A" the value goes 1, then 1 * 16 + 10 = 26.
                if (remaining > (kLargestChunk >> 4)) {
                    phase = PHASE_BROKEN;
                    return 0;
                }
                remaining = (remaining << 4) | static_cast<unsigned int>(value);
                ++digits;
            } else if (digits == 0) {
                phase = PHASE_BROKEN;
                return 0;
            } else if (c == ';' || c == ' ' || c == '\t') {
                phase = PHASE_EXTENSION;
            } else if (c == '\r') {
                phase = PHASE_SIZE_LF;
            } else if (c == '\n') {
                // A bare LF ends the size line as well as CR LF does. Size 0 marks the last chunk,
                // so the trailer follows instead of data.
                phase = remaining ? PHASE_DATA : PHASE_TRAILER_START;
            } else {
                phase = PHASE_BROKEN;
                return 0;
            }
            ++i;
            break;
        }
        case PHASE_EXTENSION:
            if (c == '\n')
                phase = remaining ? PHASE_DATA : PHASE_TRAILER_START;
            ++i;
            break;
        case PHASE_SIZE_LF:
            if (c != '\n') {
                phase = PHASE_BROKEN;
                return 0;
            }
            phase = remaining ? PHASE_DATA : PHASE_TRAILER_START;
            ++i;
            break;
        case PHASE_DATA: {
            int run = count - i;
            // This phase is entered only with bytes remaining, so the run is at least 1 and the
            // loop advances. With 10 bytes left in the block and 4 in the chunk, the run is 4.
            if (static_cast<unsigned int>(run) > remaining)
                run = static_cast<int>(remaining);
            // The sink gets a pointer into the caller's own block, not a copy.
            if (!sink(context, bytes + i, run)) {
                phase = PHASE_BROKEN;
                return 0;
            }
            remaining -= static_cast<unsigned int>(run);
            i += run;
            if (remaining == 0)
                phase = PHASE_DATA_CR;
            break;
        }
        case PHASE_DATA_CR:
            if (c == '\r') {
                phase = PHASE_DATA_LF;
            } else if (c == '\n') {
                phase = PHASE_SIZE;
                digits = 0;
            } else {
                phase = PHASE_BROKEN;
                return 0;
            }
            ++i;
            break;
        case PHASE_DATA_LF:
            if (c != '\n') {
                phase = PHASE_BROKEN;
                return 0;
            }
            phase = PHASE_SIZE;
            // The remaining count is already 0 here, so only the digit count needs clearing before
            // the next size.
            digits = 0;
            ++i;
            break;
        case PHASE_TRAILER_START:
            // The trailer: header lines until an empty one.
            if (c == '\r')
                phase = PHASE_TRAILER_LF;
            else if (c == '\n')
                phase = PHASE_DONE;
            else
                phase = PHASE_TRAILER_LINE;
            ++i;
            break;
        case PHASE_TRAILER_LINE:
            if (c == '\n')
                phase = PHASE_TRAILER_START;
            ++i;
            break;
        case PHASE_TRAILER_LF:
            phase = c == '\n' ? PHASE_DONE : PHASE_BROKEN;
            if (phase == PHASE_BROKEN)
                return 0;
            ++i;
            break;
        case PHASE_DONE:
        case PHASE_BROKEN:
            break;
        }
    }
    // Running out of input in mid-chunk also gives 1; Finished tells a complete body from a
    // truncated one.
    return phase != PHASE_BROKEN;
}

} // namespace pelkan
