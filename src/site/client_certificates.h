#pragma once

#include <map>
#include <optional>
#include <string>

namespace site {

// Which certificate of theirs the user chose to send to a site that asked
// for one, for the run. Keyed by origin: the request comes from one
// server, host and port, in a TLS handshake of its own.
class ClientCertificates {
public:
  // What the user chose: `none` to send nothing, else the name the browser
  // knows the certificate by for the run: a file's by its subject and the
  // file's name, a token's by its PKCS#11 URI.
  struct Choice {
    bool none = true;
    std::string certificate;
  };

  void choose(const std::string& uri, const Choice& choice) { choices_[key(uri)] = choice; }
  std::optional<Choice> choice_for(const std::string& uri) const;
  // Asks again next time.
  void forget(const std::string& uri) { choices_.erase(key(uri)); }

private:
  static std::string key(const std::string& uri);
  std::map<std::string, Choice> choices_;
};

}  // namespace site
