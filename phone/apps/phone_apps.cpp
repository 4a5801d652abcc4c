#include "phone/apps/phone_apps.h"

#include "phone/phone.h"

namespace phone {

PhoneApps::PhoneApps(Phone &phone)
    : idle_(phone), task_manager_(phone), config_editor_(phone), sound_player_(phone) {
    phone.kernel().SetIdleProcess(idle_.Start());
    task_manager_.Start();
}

} // namespace phone
