#include "phone/apps/phone_apps.h"

#include "phone/phone.h"

namespace phone {

PhoneApps::PhoneApps(Phone &phone)
    : idle_(phone), task_manager_(phone.kernel(), phone.guis(), phone.trace()),
      config_editor_(phone.files(), phone.kernel(), phone.trace()),
      sound_player_(phone.kernel(), phone.files(), phone.trace()),
      file_opener_(phone.files(), phone.trace()) {
    phone.kernel().SetIdleProcess(idle_.Start());
    task_manager_.Start();
}

} // namespace phone
