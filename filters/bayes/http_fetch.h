// A plain HTTP GET for dictionary documents named by an http:// URL: one
// request, no redirects followed, a bounded body and a deadline for the
// whole exchange.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::bayes {

struct HttpFetchLimits {
  size_t maxBody = 64u << 20;
  int timeoutMs = 30000;
};

// The body of a 200 answer; false with a reason otherwise.
bool HttpGet(std::string_view url, std::string& body, std::string& reason, const HttpFetchLimits& limits = {});

}  // namespace zv::bayes
