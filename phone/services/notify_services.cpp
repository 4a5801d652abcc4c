// Sound, vibration, the phone's state, date and time, and short messages.
#include "phone/gui/message_box.h"
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/notify.h"

#include <algorithm>

using phone::CurrentPhone;

extern "C" {

int fw_play_file(int, const WSHDR *folder, const WSHDR *file, int receiver, int msg,
                 const PLAYFILE_OPT *options) {
    auto &phone = CurrentPhone();
    // Folder and file are joined as they stand, so the folder must bring its own separator:
    // "Sounds" and "a.wav" would give "Soundsa.wav". Joining comes before the check so that the
    // trace of a refusal can show what was passed.
    std::u16string name = phone::WideStringText(folder) + phone::WideStringText(file);
    if (folder == nullptr || file == nullptr || phone::WideStringText(file).empty()) {
        phone.trace().Add("sound", "refused " + phone::Utf16ToUtf8(name) + ": no file name");
        return 0;
    }
    // Without options the sound is played at volume 0.
    int volume = options ? static_cast<int>(options->volume) : 0;
    return phone.apps().sound_player().Play(phone::Utf16ToCharset(name), volume, receiver, msg);
}

void fw_set_vibration(int power) {
    auto &phone = CurrentPhone();
    // Out-of-range powers are pulled to the nearest end, 150 to 100 and -5 to 0; the state and the
    // trace both get the clamped value.
    int clamped = std::clamp(power, 0, 100);
    phone.state().SetVibrationPower(clamped);
    phone.trace().Add("vibration", "vibration " + std::to_string(clamped) + " at tick " +
                                       std::to_string(phone.clock().Now()));
}

int fw_is_calling(void) {
    return CurrentPhone().state().calling() ? 1 : 0;
}

const char *fw_media_player_state(void) {
    return CurrentPhone().state().media_player_byte();
}

void fw_get_date_time(TDate *date, TTime *time) {
    auto &phone = CurrentPhone();
    // The clock is read once for both records, so a date and time asked for together belong to the
    // same moment, even around midnight. Either pointer may be null when the program wants only
    // the other.
    phone::DateTime now = phone.state().Now(phone.clock());
    if (date) {
        date->year = static_cast<uint32_t>(now.year);
        date->month = static_cast<uint8_t>(now.month);
        date->day = static_cast<uint8_t>(now.day);
        date->reserved = 0;
    }
    if (time) {
        time->hour = static_cast<uint8_t>(now.hour);
        time->min = static_cast<uint8_t>(now.minute);
        time->sec = static_cast<uint8_t>(now.second);
        time->millisec = 0;
    }
}

// The text is converted twice from the program's charset: to UTF-8 for the state and the trace, to
// UTF-16 for the box. A null text is shown as an empty one, and any nonzero `error` selects the
// error look.
void fw_show_message(int error, const char *text) {
    auto &phone = CurrentPhone();
    std::string shown = phone::CharsetToUtf8(text ? text : "");
    phone.state().SetLastMessage(shown, error != 0);
    phone.trace().Add("message", "message " + shown);
    phone::ShowMessageBox(phone.gui_controller(), error ? MSGBOX_ERROR : 0,
                          phone::CharsetToUtf16(text ? text : ""));
}

void fw_trace_line(const char *text) {
    CurrentPhone().trace().Add("program", phone::CharsetToUtf8(text ? text : ""));
}

} // extern "C"
