// What tests that start the recording helper share: a temporary folder, the record's path handed
// to the helper through KESTRANI_ESSAI_RELEVE, and the reading of the record once it is written.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

class AvecReleve : public testing::Test {
 protected:
  void SetUp() override {
    std::string modele = (std::filesystem::temp_directory_path() / "kestrani-releve-XXXXXX").string();
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    dossier_ = modele;
    releve_ = dossier_ / "releve";
    setenv("KESTRANI_ESSAI_RELEVE", releve_.c_str(), 1);
  }
  void TearDown() override {
    // The variables the tests set for the helper to see.
    for (const char* v : {"KESTRANI_ESSAI_RELEVE", "KESTRANI_ATTENDRE", "KESTRANI_VERSION_INSTALLEE"}) unsetenv(v);
    std::error_code ignore;
    std::filesystem::remove_all(dossier_, ignore);
  }
  // The helper's record, once it wrote it (at most 20 s).
  std::string lire_releve() const {
    for (int i = 0; i < 2000 && !std::filesystem::exists(releve_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(releve_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path dossier_, releve_;
};
