/*
 * Reads every certificate block from PEM text with OpenSSL and writes each one back into a memory
 * BIO, returning the joined PEM output; text between blocks is dropped.
 * only_missing_start_line_left tells the normal end of input apart from a block that fails to
 * parse, and also clears OpenSSL's error queue.
 */
#include "common/http_roots.hpp"

#include <limits>
#include <memory>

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

bool only_missing_start_line_left() {
  unsigned long error = ERR_peek_last_error();
  bool end_of_text = ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  return end_of_text;
}

}  // namespace

std::optional<std::string> certificates_from_pem(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  ERR_clear_error();
  BioPtr in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!in || !out) return std::nullopt;
  int count = 0;
  for (;;) {
    X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
      // Any parse error other than "no start line" rejects the whole text, even if earlier blocks
      // were read.
      if (!only_missing_start_line_left()) return std::nullopt;
      break;
    }
    if (PEM_write_bio_X509(out.get(), cert.get()) != 1) return std::nullopt;
    ++count;
  }
  // Text without a single certificate gives nullopt, not an empty string.
  if (count == 0) return std::nullopt;
  char* data = nullptr;
  long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace common::http
