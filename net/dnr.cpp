#include "net/dnr.h"

#include "net/socket.h"

#include "common/lang_pack.h"
#include "common/text_helpers.h"
#include "platform/memory.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/timers.h"

#include <stdint.h>
#include <string.h>

namespace pelkan {

DNRHandler *DNRHandler::Top = nullptr;

namespace {

// 5 seconds.
const int kRetryTicks = 1083;

constinit Chain<DNR, &DNR::next_live, &DNR::prev_live> live_requests;

bool is_not_ready(int r) {
    return r == DNR_NOT_READY || r == DNR_NOT_READY_ALT;
}

} // namespace

DNR::DNR()
    : request_id(0), log(nullptr), tries(0), host(nullptr), next_live(nullptr), prev_live(nullptr),
      ticket(0), next_registered(nullptr) {
    memset(&timer.timer, 0, sizeof timer.timer);
    timer.owner = this;
    live_requests.PushFront(this);
}

DNR::~DNR() {
    fw_free(host);
    fw_delete_timer(&timer.timer);
    if (DNRHandler::Top)
        DNRHandler::Top->Remove(this);
    live_requests.Unlink(this);
}

void DNR::Start(char const *name, int count) {
    // Copied before the old text is freed, since `name` may be this request's own `host`.
    char *copy = copy_text(name ? name : "");
    fw_free(host);
    host = copy;
    tries = count;
    request_id = 0;
    // A retry of an earlier start must not query for this one.
    if (fw_timer_running(&timer.timer))
        fw_stop_timer(&timer.timer);
    ticket = NewTicket();
    if (DNRHandler::Top)
        DNRHandler::Top->Add(this);
    SendReq();
}

void DNR::SendReq() {
    if (fw_current_task() == MMI_TASK_ID) {
        fw_run_in_helper(_send_req, this, TicketWord(ticket));
        return;
    }
    DNR_ANSWER *result = nullptr;
    int r = fw_async_dnr(host, &result, &request_id);
    if (is_not_ready(r) && request_id != 0) {
        // With `tries` at 3, the first two not-ready answers arm the timer and the third ends the
        // request.
        if (--tries <= 0) {
            Finish(DNR_RESULT_OUT_OF_TRIES, 0);
            return;
        }
        if (log)
            log->Print(lang_text(LANG_DNR_NOT_READY), CLR_PROGRESS);
        fw_start_timer(&timer.timer, kRetryTicks, dnr_resend);
        return;
    }
    if (r != 0 && !is_not_ready(r)) {
        Finish(DNR_RESULT_ERROR, r);
        return;
    }
    if (result == nullptr) {
        // Accepted without an answer: the resolver's event brings this request back.
        if (--tries <= 0)
            Finish(DNR_RESULT_OUT_OF_TRIES, 0);
        return;
    }
    if (result->addresses == nullptr || result->addresses[0] == nullptr)
        return;
    Finish(DNR_RESULT_OK, static_cast<int>(*result->addresses[0]));
}

void DNR::Cancel() {
    if (fw_timer_running(&timer.timer))
        fw_stop_timer(&timer.timer);
    request_id = 0;
    ticket = NewTicket();
    if (DNRHandler::Top)
        DNRHandler::Top->Remove(this);
}

// Cancel comes first, so that it cannot undo a new start made from within onResolve.
void DNR::Finish(DNR_RESULT_MSG result, int value) {
    Cancel();
    // Last: the owner may start this request again, or destroy it.
    onResolve(result, value);
}

// The address is looked up among the live requests before anything is read through it, because the
// request may have been destroyed while the step was queued.
void _send_req(void *dnr, void *ticket) {
    DNR *d = live_requests.Find([dnr](const DNR *r) { return r == dnr; });
    if (d && TicketWord(d->ticket) == ticket)
        d->SendReq();
}

void dnr_resend(GBSTMR *timer) {
    // The cast holds only while `timer` is the first member of DNR_TMR.
    DNR *dnr = reinterpret_cast<DNR_TMR *>(timer)->owner;
    fw_run_in_helper(_send_req, dnr, TicketWord(dnr->ticket));
}

DNRHandler::DNRHandler() {
    Top = this;
}

DNRHandler::~DNRHandler() {
    // The requests belong to their owners, and some may be gone already: none is touched. A
    // request's link is set again when it enters a registry.
    if (Top == this)
        Top = nullptr;
}

DNR *DNRHandler::GetDNR(int id) {
    return requests.Find([id](const DNR *dnr) { return dnr->request_id == id; });
}

// A restarted request may still be listed; having a single link, it can be in the chain only once.
void DNRHandler::Add(DNR *dnr) {
    if (!requests.Contains(dnr))
        requests.PushBack(dnr);
}

void DNRHandler::Remove(DNR *dnr) {
    requests.Remove(dnr);
}

} // namespace pelkan
