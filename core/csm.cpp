/*
 * Binds a firmware process to a C++ object. Create copies the descriptor template to the heap,
 * stores the object in the copy's owner field and hands the copy to the firmware, whose callbacks
 * find the object again through that field. The copy and its name buffer live until csm_onclose
 * frees them, so they can outlast the object. The object's name, id and record are filled while
 * its process is made and cleared when it closes.
 */
#include "core/csm.h"

#include "common/text_helpers.h"
#include "platform/memory.h"
#include "platform/process.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

namespace {

const int kStates[1] = {-11};

AbstractCSM *ObjectOf(CSM_RAM *record) {
    return static_cast<AbstractCSM *>(record->constr->owner);
}

// Steps 1 to 3 of creating a process: a descriptor copy of this object's own, with its name
// buffer, pointing back to the object.
CSM_DESC *CopyDescriptor(AbstractCSM *object) {
    CSM_DESC *copy = static_cast<CSM_DESC *>(fw_malloc(sizeof(CSM_DESC)));
    memcpy(copy, &csm_desc_template, sizeof(CSM_DESC));
    // One unit more than maxlen: a maxlen of 139 gives 140 units, 280 bytes.
    size_t characters = static_cast<size_t>(copy->name.maxlen) + 1;
    copy->name.wsbody = static_cast<uint16_t *>(fw_malloc(characters * sizeof(uint16_t)));
    memset(copy->name.wsbody, 0, characters * sizeof(uint16_t));
    object->name = &copy->name;
    copy->owner = object;
    return copy;
}

// Steps 4 to 7: creates the process with the placement field set to `placement` meanwhile.
int CreateProcess(CSM_DESC *copy, CSM_RAM *placement) {
    unsigned char scratch[44];
    memset(scratch, 0, sizeof scratch);
    fw_lock_scheduler();
    CSM_QUEUE *queue = fw_process_root()->csm_q;
    // The firmware reads this queue field during creation, so it is borrowed and put back within
    // one scheduler lock; otherwise others could see the temporary value.
    CSM_RAM *saved = queue->current_msg_processing_csm;
    queue->current_msg_processing_csm = placement;
    int id = fw_create_process(copy, scratch, 0);
    queue->current_msg_processing_csm = saved;
    fw_unlock_scheduler();
    return id;
}

} // namespace

const CSM_DESC csm_desc_template = {
    csm_onmessage,
    csm_oncreate,
    {0, 0, 0, 0},
    csm_onclose,
    40,
    1,
    kStates,
    {nullptr, WSHDR_MARKER1, WSHDR_MARKER2, 0, 139, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    nullptr,
    nullptr,
};

AbstractCSM::AbstractCSM() : name(nullptr), id(0), record(nullptr) {}

AbstractCSM::~AbstractCSM() {
    // Runs only if the process has not finished closing, since csm_onclose nulls record first.
    if (record != nullptr)
        const_cast<CSM_DESC *>(record->constr)->owner = nullptr;
}

void AbstractCSM::SetName(char *text) {
    if (name)
        ascii2ws(name, text);
}

void AbstractCSM::Close() {
    if (id != 0)
        fw_close_process(id);
}

DaemonCSM::~DaemonCSM() {
    // When onClose deletes the object, id is already 0, so no second close is requested.
    if (id != 0)
        Close();
}

void DaemonCSM::Create() {
    CSM_DESC *copy = CopyDescriptor(this);
    copy->iconbar_hook = addIconBar;
    snprintf(copy->iconbar_signature, sizeof copy->iconbar_signature, "%s", "IconBar");
    id = CreateProcess(copy, fw_process_root()->csm_q->first);
}

DialogCSM::~DialogCSM() {
    if (id != 0)
        Close();
}

void DialogCSM::Create() {
    CSM_DESC *copy = CopyDescriptor(this);
    id = CreateProcess(copy, nullptr);
}

void csm_oncreate(CSM_RAM *record) {
    record->state = 0;
    record->unk1 = 0;
    AbstractCSM *object = ObjectOf(record);
    if (object == nullptr)
        return;
    // Set before onCreate so that the handler can already use the record.
    object->record = record;
    object->onCreate();
}

int csm_onmessage(CSM_RAM *record, GBS_MSG *msg) {
    return ObjectOf(record)->onMessage(msg);
}

void csm_onclose(CSM_RAM *record) {
    fw_lock_scheduler();
    CSM_DESC *copy = const_cast<CSM_DESC *>(record->constr);
    AbstractCSM *object = static_cast<AbstractCSM *>(copy->owner);
    if (object != nullptr) {
        // The fields are cleared before onClose because that call may delete the object; after it
        // only the descriptor copy is touched.
        object->name = nullptr;
        object->id = 0;
        object->record = nullptr;
        object->onClose();
    }
    fw_free(copy->name.wsbody);
    fw_free(copy);
    fw_unlock_scheduler();
}

} // namespace pelkan
