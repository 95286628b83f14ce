/*
 * Keeps the browser to an ordinary user's rights: refuse_root() throws when the effective user is
 * root, and give_up_capabilities() drops what capabilities the process holds through direct kernel
 * calls.
 */
#include "app/privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace {

bool has_capabilities()
{
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0)
    return false;
  // Version 3 spreads 64 capability bits over two 32-bit parts, so a bit in either one counts.
  for (const auto& part : data)
    if (part.effective || part.permitted || part.inheritable)
      return true;
  return false;
}

int last_capability()
{
  std::ifstream in("/proc/sys/kernel/cap_last_cap");
  // The build's own value stays when the file cannot be opened.
  int last = CAP_LAST_CAP;
  in >> last;
  return last;
}

}  // namespace

void refuse_root()
{
  if (geteuid() == 0)
    throw std::runtime_error(
        "Тальвира не запускается от имени root: страницы из интернета получили бы права "
        "администратора этого компьютера. Запустите браузер от имени обычного пользователя.");
}

void give_up_capabilities()
{
  if (!has_capabilities())
    return;
  // Dropping from the bounding set takes CAP_SETPCAP; without it the calls
  // fail and the set stays as every user's is.
  const int last = last_capability();
  // Must come before the capset call below, which clears the CAP_SETPCAP these drops rely on.
  for (int cap = 0; cap <= last; ++cap)
    prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
  syscall(SYS_capset, &header, none);
}
