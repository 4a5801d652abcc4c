// Host names to IPv4 addresses through the firmware's asynchronous resolver: a request queries,
// waits and queries again while the resolver is not ready, and ends with onResolve.
#pragma once

#include "common/chain.h"
#include "common/log.h"
#include "platform/types.h"

namespace pelkan {

enum DNR_RESULT_MSG {
    DNR_RESULT_OK = 0,           // value: the IPv4 address, network order
    DNR_RESULT_ERROR = 1,        // value: the resolver's error code
    DNR_RESULT_OUT_OF_TRIES = 2, // value: 0
};

class DNR;

// The retry timer and the request that owns it; the timer callback gets the record's address.
struct DNR_TMR {
    GBSTMR timer;
    DNR *owner;
};

class DNR {
  public:
    DNR();
    virtual ~DNR();

    virtual void onResolve(DNR_RESULT_MSG result, int value) = 0;

    void Start(char const *host, int tries);
    // One query step; in the interface task it moves itself to the helper task.
    void SendReq();
    // Gives up the running query without an outcome: its retry, its queued step and its entry in
    // the registry go, and a late answer finds nothing. Callable in either task.
    void Cancel();

    DNR_TMR timer;
    int request_id; // the running query's id; 0 when none
    Log *log;       // not owned; null for none
    int tries;
    char *host;
    // Every live request is on this chain, and a queued query step carries the ticket of the
    // start it belongs to: a step for a destroyed, finished or restarted request is dropped.
    DNR *next_live;
    DNR *prev_live; // a circle, left without a walk (see Socket::next_live)
    unsigned int ticket;
    // The link of the registry's chain (DNRHandler).
    DNR *next_registered;

  private:
    void Finish(DNR_RESULT_MSG result, int value);
};

// Helper-task entry: SendReq on that request, if it still waits for that step.
void _send_req(void *dnr, void *ticket);
// The retry timer's callback (the record is the request's DNR_TMR).
void dnr_resend(GBSTMR *timer);

// The daemon's registry of running requests, consulted by request id for each resolver event. A
// request is in it from its Start until it finishes or is destroyed.
class DNRHandler {
  public:
    DNRHandler();
    ~DNRHandler();

    // The first request in list order whose request_id is `id`, or null.
    DNR *GetDNR(int id);
    void Add(DNR *dnr);
    void Remove(DNR *dnr);

    // The registry that requests enter; the newest one built.
    static DNRHandler *Top;

    // In the order the requests started. The registry lists the requests; it does not own them.
    Chain<DNR, &DNR::next_registered> requests;
};

} // namespace pelkan
