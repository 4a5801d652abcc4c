// Undoes the chunked transfer coding of a response body, block by block as the blocks arrive.
#pragma once

namespace pelkan {

class ChunkedDecoder {
  public:
    // Receives the decoded bytes; returns 0 to stop decoding (the receiver failed).
    typedef int (*Sink)(void *context, char *bytes, int count);

    ChunkedDecoder();
    void Reset();
    // Decodes one block, handing each run of body bytes to `sink`. Returns 1 while the coding is
    // sound (also once it has ended: bytes after the end are ignored), 0 when it is malformed or
    // the sink stopped.
    int Feed(char *bytes, int count, Sink sink, void *context);
    // 1 once the last chunk and the trailer have arrived.
    int Finished() const { return phase == PHASE_DONE; }

  private:
    enum Phase {
        PHASE_SIZE,
        PHASE_EXTENSION,
        PHASE_SIZE_LF,
        PHASE_DATA,
        PHASE_DATA_CR,
        PHASE_DATA_LF,
        PHASE_TRAILER_START,
        PHASE_TRAILER_LINE,
        PHASE_TRAILER_LF,
        PHASE_DONE,
        PHASE_BROKEN,
    };
    Phase phase;
    unsigned int remaining;
    int digits;
};

} // namespace pelkan
