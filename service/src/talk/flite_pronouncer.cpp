#include "talk/flite_pronouncer.hpp"

#include <flite/flite.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

// flite's CMU lexicon; its header is not installed.
extern "C" cst_lexicon* cmulex_init(void);

namespace vantiro::service::talk {
namespace {

// The acoustic model's phones (en-us): the CMU set without stress.
const std::set<std::string> kModelPhones = {
    "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
    "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
    "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};

struct ValDeleter {
  void operator()(cst_val* v) const { delete_val(v); }
};

// "ow1" -> "OW"; flite's schwa "ax" is the model's "AH"; a pause is no phone.
std::string model_phone(std::string phone) {
  phone.erase(
      std::remove_if(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; }),
      phone.end());
  if (phone == "pau")
    return {};
  if (phone == "ax")
    phone = "ah";
  for (auto& c : phone)
    c = static_cast<char>(c - 'a' + 'A');
  return phone;
}

}  // namespace

std::string flite_pronunciation(const std::string& word) {
  if (word.empty() || !std::all_of(word.begin(), word.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; }))
    return {};
  // The lexicon is one global of flite's, made on first use; lookups share its buffers.
  static std::mutex lock;
  std::lock_guard guard(lock);
  static cst_lexicon* lexicon = cmulex_init();
  if (lexicon == nullptr)
    return {};
  std::unique_ptr<cst_val, ValDeleter> phones(lex_lookup(lexicon, word.c_str(), nullptr, nullptr));
  std::string out;
  for (const cst_val* p = phones.get(); p != nullptr; p = val_cdr(p)) {
    std::string phone = model_phone(val_string(val_car(p)));
    if (phone.empty())
      continue;
    if (!kModelPhones.count(phone))
      return {};
    out += (out.empty() ? "" : " ") + phone;
  }
  return out;
}

}  // namespace vantiro::service::talk
