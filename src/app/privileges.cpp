#include "app/privileges.h"

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

bool has_capabilities()
{
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0)
    return false;
  for (const auto& part : data)
    if (part.effective || part.permitted || part.inheritable)
      return true;
  return false;
}

int last_capability()
{
  std::ifstream in("/proc/sys/kernel/cap_last_cap");
  int last = CAP_LAST_CAP;
  in >> last;
  return last;
}

}  // namespace

void give_up_capabilities()
{
  if (!has_capabilities())
    return;
  // What the web-process sandbox needs to build itself when started by
  // root; it hands the web processes none of them. Everything else goes
  // from the bounding set, so nothing started later gets it back.
  static const int sandbox_needs[] = {CAP_SYS_ADMIN, CAP_SYS_CHROOT, CAP_NET_ADMIN,
                                      CAP_SETUID, CAP_SETGID, CAP_SYS_PTRACE};
  const int last = last_capability();
  for (int cap = 0; cap <= last; ++cap)
    if (std::find(std::begin(sandbox_needs), std::end(sandbox_needs), cap) == std::end(sandbox_needs))
      prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  // The program itself needs none.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
  syscall(SYS_capset, &header, none);
}
