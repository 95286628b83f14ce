#pragma once

#include <set>
#include <string>

namespace site {

// Which hosts a typed address tries over https first: all of them, until a
// host has been found this run to have no https. The site here is one host
// name as the network sees it (lower case, an IDN in its ASCII form), with
// no port, since only default ports are tried: whether https answers is the
// business of the server behind that very name, and "www.example.ru" and
// "example.ru" may well differ, which a registrable domain would lump
// together. Kept for the run only, like everything else the browser learns.
class HttpsFirst {
public:
  bool tries_https(const std::string& host) const;
  void remember_no_https(const std::string& host);

private:
  std::set<std::string> without_https_;
};

// The run's memory, shared by every tab.
HttpsFirst& https_first();

}  // namespace site
