/*
 * Makes a throwaway certificate authority in a temporary folder by running certtool, and signs
 * certificates with it on request. Requests go through issue(), which writes a template, has a key
 * and a certificate made and joins them into one PEM file; its callers load that file, return its
 * path or convert it to PKCS#12. Separately, a bind mount in a private mount namespace lays the
 * authority's certificate over the system's trust file. get() builds the authority on first use,
 * so that mount step may be what creates it.
 */
#include "support/test_authority.h"

#include <glib/gstdio.h>

#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Where GnuTLS reads the system's trusted authorities from.
constexpr const char* system_trust_file = "/etc/ssl/certs/ca-certificates.crt";


// The files written here exist already, so there is no O_CREAT. The text goes out in one write()
// because the kernel takes an id map only whole; a short write counts as failure.
bool write_file(const std::string& path, const std::string& text)
{
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0)
    return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

std::string& failure_text()
{
  static std::string text;
  return text;
}

}  // namespace

void run_tool(const std::string& command)
{
  gint status = 0;
  GError* error = nullptr;
  gchar* out = nullptr;
  gchar* err = nullptr;
  const bool ran = g_spawn_command_line_sync(command.c_str(), &out, &err, &status, &error);
  // Held before the check below, so that the output and the error are released when it throws too.
  const owned::String out_held(out), err_held(err);
  const owned::Error error_held(error);
  // The status means something only if the tool ran, hence the order. It is a wait status, so an
  // exit code other than 0 and death by a signal both fail.
  if (!ran || !g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("failed: " + command + (err ? std::string(": ") + err : std::string()));
}

TestAuthority& TestAuthority::get()
{
  static TestAuthority authority;
  return authority;
}

TestAuthority::TestAuthority()
{
  folder_ = owned::take(g_dir_make_tmp("talvira-ca-XXXXXX", nullptr));
  ca_key_ = folder_ + "/ca-key.pem";
  ca_cert_ = folder_ + "/ca.pem";
  const std::string tmpl = folder_ + "/ca.cfg";
  // The temporary stream closes at the end of this statement, so certtool finds the whole template
  // on disk.
  std::ofstream(tmpl) << "cn = \"Тальвира: проверочный центр\"\norganization = \"Тальвира\"\n"
                         "expiration_days = 2\nca\ncert_signing_key\ncrl_signing_key\n";
  run_tool("certtool --generate-privkey --key-type=ecdsa --outfile " + ca_key_);
  run_tool("certtool --generate-self-signed --load-privkey " + ca_key_ + " --template " + tmpl + " --outfile " + ca_cert_);
}

TestAuthority::~TestAuthority()
{
  run_tool("rm -rf " + folder_);
}

std::string TestAuthority::issue(const std::string& stem, const std::string& template_text, bool self_signed)
{
  const std::string key_type = stem == "client" ? "rsa" : "ecdsa";
  // One counter serves all stems, so names never repeat within the folder: server1, then client2.
  const std::string base = folder_ + "/" + stem + std::to_string(++issued_);
  const std::string key = base + "-key.pem", cert = base + ".pem", tmpl = base + ".cfg";
  std::ofstream(tmpl) << template_text;
  run_tool("certtool --generate-privkey --key-type=" + key_type + " --outfile " + key);
  if (self_signed)
    run_tool("certtool --generate-self-signed --load-privkey " + key + " --template " + tmpl + " --outfile " + cert);
  else
    run_tool("certtool --generate-certificate --load-privkey " + key + " --load-ca-certificate " + ca_cert_ +
        " --load-ca-privkey " + ca_key_ + " --template " + tmpl + " --outfile " + cert);
  const std::string both = base + "-both.pem";
  std::ofstream out(both);
  out << std::ifstream(cert).rdbuf() << std::ifstream(key).rdbuf();
  return both;
}

namespace {

std::string server_template(const std::string& name)
{
  // An address has to be listed as an IP entry, since TLS clients do not match it against DNS
  // names.
  const bool address = g_hostname_is_ip_address(name.c_str());
  return "cn = " + name + "\n" + (address ? "ip_address = " : "dns_name = ") + name +
         "\nexpiration_days = 2\ntls_www_server\nsigning_key\nencryption_key\n";
}

owned::Object<GTlsCertificate> load(const std::string& file)
{
  GError* error = nullptr;
  owned::Object<GTlsCertificate> certificate(g_tls_certificate_new_from_file(file.c_str(), &error));
  if (!certificate)
    throw std::runtime_error("certificate " + file + ": " + owned::Error(error)->message);
  return certificate;
}

}  // namespace

owned::Object<GTlsCertificate> TestAuthority::server_certificate(const std::string& name)
{
  return load(issue("server", server_template(name), false));
}

owned::Object<GTlsCertificate> TestAuthority::self_signed_certificate(const std::string& name)
{
  return load(issue("self", server_template(name), true));
}

std::string TestAuthority::client_certificate_file(const std::string& common_name)
{
  return issue("client", "cn = " + common_name + "\nexpiration_days = 2\ntls_www_client\nsigning_key\n", false);
}

std::string TestAuthority::client_certificate_pkcs12(const std::string& common_name, const std::string& password)
{
  const std::string pem = client_certificate_file(common_name);
  // Swaps the four characters of ".pem": client3-both.pem gives client3-both.p12.
  const std::string p12 = pem.substr(0, pem.size() - 4) + ".p12";
  run_tool("certtool --to-p12 --load-certificate " + pem + " --load-privkey " + pem + " --p12-name client" +
           " --password " + password + " --outder --outfile " + p12);
  return p12;
}

bool TestAuthority::trust_in_this_process()
{
  // Read before unshare(): inside a new user namespace the ids show as the overflow id until the
  // maps are written.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    // Without the right to mount, a user namespace of our own gives it.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      failure_text() = "no mount namespace of our own: " + std::string(g_strerror(errno));
      return false;
    }
    // Without privileges, the kernel refuses gid_map until setgroups is denied, so this comes
    // first.
    write_file("/proc/self/setgroups", "deny");
    // Maps one id onto itself, as in "1000 1000 1", so the process keeps its own user id.
    write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  // The whole tree turns private first; otherwise the bind mount could propagate to the namespace
  // this one was copied from. The second mount is tried only once that has succeeded.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(get().certificate_file().c_str(), system_trust_file, nullptr, MS_BIND, nullptr) != 0) {
    failure_text() = "cannot put the test authority in place: " + std::string(g_strerror(errno));
    return false;
  }
  return true;
}

const std::string& TestAuthority::failure()
{
  return failure_text();
}
