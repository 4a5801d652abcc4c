/*
 * Runs DialogCSM and DaemonCSM processes through create, message and close on the phone fixture's
 * kernel. Probe overrides the three handlers and records what it sees, and the tests read those
 * records after RunUntilIdle has let queued work finish. Closing resets the object's id and
 * record, which lets the same object be created again under a new id.
 */
#include "core/csm.h"
#include "phone/text/wide_string.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pelkan;

// Inherited members are reached through this-> because Base is a template parameter; a bare name
// would not be looked up there.
template <typename Base> class Probe : public Base {
  public:
    explicit Probe(const char *process_name) : process_name_(process_name) {}
    void onCreate() override {
        ++creates;
        this->SetName(const_cast<char *>(process_name_));
        // Taken here because the record pointer is null again by the time onClose runs.
        descriptor_at_create = this->record ? this->record->constr : nullptr;
        name_buffer_at_create = this->name ? this->name->wsbody : nullptr;
    }
    int onMessage(GBS_MSG *msg) override {
        messages.push_back(msg->submess);
        return 1;
    }
    void onClose() override {
        ++closes;
        // The object must already be detached from its process when the handler is called, so a
        // handler cannot rely on name, id or record.
        fields_null_in_close = this->name == nullptr && this->id == 0 && this->record == nullptr;
    }
    int creates = 0, closes = 0;
    bool fields_null_in_close = false;
    std::vector<int> messages;
    const CSM_DESC *descriptor_at_create = nullptr;
    uint16_t *name_buffer_at_create = nullptr;

  private:
    const char *process_name_;
};

using CsmTest = testing_support::PhoneTest;

TEST_F(CsmTest, DialogProcessCanBeCreatedClosedAndCreatedAgain) {
    Probe<DialogCSM> dialog("Pelkan");
    EXPECT_EQ(dialog.id, 0);
    EXPECT_EQ(dialog.name, nullptr);
    dialog.Close(); // no process: nothing happens
    dialog.Create();
    // The id is set as soon as Create() returns; the onCreate count is checked only after the
    // kernel has run.
    int first_id = dialog.id;
    EXPECT_NE(first_id, 0);
    kernel().RunUntilIdle();
    ASSERT_EQ(dialog.creates, 1);
    ASSERT_NE(dialog.record, nullptr);
    EXPECT_EQ(dialog.record->id, first_id);
    EXPECT_EQ(phone::WideStringText(dialog.name), u"Pelkan");
    EXPECT_EQ(dialog.name->maxlen, 139);
    EXPECT_EQ(dialog.descriptor_at_create->owner, &dialog);
    EXPECT_EQ(dialog.descriptor_at_create->iconbar_hook, nullptr);
    EXPECT_EQ(std::memcmp(dialog.descriptor_at_create->iconbar_signature, "\0\0\0\0\0\0\0\0", 8),
              0);

    fw_send_message(MMI_TASK_ID, MSG_IPC, 42, nullptr, nullptr);
    kernel().RunUntilIdle();
    EXPECT_EQ(dialog.messages, std::vector<int>{42});

    dialog.Close();
    kernel().RunUntilIdle();
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_TRUE(dialog.fields_null_in_close);
    EXPECT_EQ(dialog.id, 0);
    EXPECT_EQ(dialog.record, nullptr);
    EXPECT_EQ(fw_find_process(first_id), nullptr);

    dialog.Create();
    kernel().RunUntilIdle();
    EXPECT_EQ(dialog.creates, 2);
    EXPECT_NE(dialog.id, first_id);
    EXPECT_EQ(phone::WideStringText(dialog.name), u"Pelkan");
    // Closed before the probe leaves scope, since the descriptor's owner points at this local
    // object.
    dialog.Close();
    kernel().RunUntilIdle();
}

TEST_F(CsmTest, DaemonDescriptorOffersTheIconBarAndSitsBelowTheDialog) {
    Probe<DaemonCSM> daemon_probe("PelkanD");
    Probe<DialogCSM> dialog("Pelkan");
    daemon_probe.Create();
    kernel().RunUntilIdle();
    dialog.Create();
    kernel().RunUntilIdle();
    const CSM_DESC *descriptor = daemon_probe.descriptor_at_create;
    ASSERT_NE(descriptor, nullptr);
    // Eight bytes cover the seven letters and the terminating zero.
    EXPECT_EQ(std::memcmp(descriptor->iconbar_signature, "IconBar", 8), 0);
    EXPECT_EQ(descriptor->iconbar_hook, &addIconBar);
    EXPECT_EQ(descriptor->datasize, 40);
    EXPECT_EQ(descriptor->statesize, 1);
    EXPECT_EQ(descriptor->states[0], -11);
    EXPECT_EQ(descriptor->name.marker1, 0x55AACCCCu);
    EXPECT_EQ(descriptor->name.marker2, 0x3333AA55u);
    // The template itself is never written.
    EXPECT_EQ(csm_desc_template.owner, nullptr);
    EXPECT_EQ(csm_desc_template.name.wsbody, nullptr);
    // The dialog is the foreground process: on top of the queue.
    EXPECT_EQ(fw_process_root()->csm_q->last, dialog.record);
    EXPECT_EQ(fw_process_root()->csm_q->current_msg_processing_csm, nullptr);
    daemon_probe.Close();
    dialog.Close();
    kernel().RunUntilIdle();
    EXPECT_EQ(daemon_probe.closes, 1);
    EXPECT_EQ(dialog.closes, 1);
    // Every lock taken on the way through both lifetimes must have been released.
    EXPECT_EQ(kernel().LockDepth(), 0);
}

} // namespace
