// An environment variable set, or unset, for as long as an object lives, then put back as it was,
// however the test ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class Variable {
 public:
  Variable(const char* nom, std::optional<std::string> valeur) : nom_(nom) {
    if (const char* v = std::getenv(nom)) avant_ = v;
    if (valeur) setenv(nom, valeur->c_str(), 1);
    else unsetenv(nom);
  }
  ~Variable() {
    if (avant_) setenv(nom_, avant_->c_str(), 1);
    else unsetenv(nom_);
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* nom_;
  std::optional<std::string> avant_;
};
