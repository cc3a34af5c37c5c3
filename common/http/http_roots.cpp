/*
 * Parses PEM text into owned OpenSSL certificates and builds shared trust stores from them.
 * `read_certificates` is the single parser: it reads blocks until OpenSSL reports that no further
 * block starts, and any other error rejects the whole text. `certificates_from_pem` writes the
 * parsed blocks back out as PEM. `make_trust_store` joins the process-wide built-in roots with the
 * extra ones. `make_trust_store_with_server` adds a server certificate and lets a chain end at it.
 */
#include "common/http/http_roots.hpp"

#include <limits>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace common::http {

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// PEM_read_bio_X509 reports running out of blocks as a PEM "no start line" error, so only that
// error, as the latest on the queue, counts as a normal end of text. The queue is cleared either
// way so later OpenSSL calls do not see these errors.
bool only_missing_start_line_left() {
  unsigned long error = ERR_peek_last_error();
  bool end_of_text = ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  return end_of_text;
}

// Every certificate of a PEM text; none when a certificate block does not parse.
std::optional<std::vector<X509Ptr>> read_certificates(std::string_view text) {
  // BIO_new_mem_buf takes an int length, so text longer than INT_MAX is refused here instead of
  // being cut short by the cast.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  // Clears earlier errors so that only_missing_start_line_left judges only what this parse left
  // behind.
  ERR_clear_error();
  BioPtr in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!in) return std::nullopt;
  std::vector<X509Ptr> certificates;
  for (;;) {
    X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
      // Empty text, or text with no PEM block, ends here with an empty vector, not nullopt; a
      // block that fails to parse gives nullopt.
      if (!only_missing_start_line_left()) return std::nullopt;
      return certificates;
    }
    certificates.push_back(std::move(cert));
  }
}

// The built-in roots, parsed once for the whole process and never changed.
const std::vector<X509Ptr>& builtin_roots() {
  // Initialisation of a function-local static runs once, even with concurrent callers; if the
  // built-in text fails to parse, the set stays empty and stores then hold only extra
  // certificates.
  static const std::vector<X509Ptr> roots = [] {
    auto parsed = read_certificates(builtin_roots_pem());
    return parsed ? std::move(*parsed) : std::vector<X509Ptr>{};
  }();
  return roots;
}

}  // namespace

std::optional<std::string> certificates_from_pem(std::string_view text) {
  auto certificates = read_certificates(text);
  // An empty result counts as failure here, unlike in read_certificates: text without a
  // certificate gives nullopt.
  if (!certificates || certificates->empty()) return std::nullopt;
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out) return std::nullopt;
  for (const auto& cert : *certificates) {
    if (PEM_write_bio_X509(out.get(), cert.get()) != 1) return std::nullopt;
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::shared_ptr<X509_STORE> make_trust_store(std::string_view extra_pem) {
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), StoreFree{});
  if (!store) return nullptr;
  auto extra = read_certificates(extra_pem);
  if (!extra) return nullptr;
  const std::vector<X509Ptr>& extra_certificates = *extra;
  // Built-in roots are added first, then the extras, into the same store.
  for (const auto* set : {&builtin_roots(), &extra_certificates}) {
    for (const auto& cert : *set) {
      // The same certificate twice is not an error worth failing over.
      X509_STORE_add_cert(store.get(), cert.get());
    }
  }
  // Failed adds, such as a duplicate certificate, leave entries on OpenSSL's per-thread error
  // queue; clearing them keeps them from being read as errors of later calls.
  ERR_clear_error();
  return store;
}

std::shared_ptr<X509_STORE> make_trust_store_with_server(std::string_view extra_pem, std::string_view server_pem) {
  auto server = certificates_from_pem(server_pem);
  if (!server) return nullptr;
  // The server blocks are appended directly after extra_pem, so extra_pem must end with a line
  // break, as certificates_from_pem output does.
  auto store = make_trust_store(std::string(extra_pem) + *server);
  // The server certificate is no authority: it ends its own chain.
  if (store) X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

}  // namespace common::http
