// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The little of HTTP/1.1 the web remote needs, read from the bytes a socket has
// received so far and bounded everywhere: one request per connection, GET, HEAD and a
// short POST, no chunked bodies, no continuation lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumiroute::web {

// The whole header section, request line included.
inline constexpr std::size_t kMaxHeaderBytes = 8192;
inline constexpr std::size_t kMaxHeaderLines = 64;
inline constexpr std::size_t kMaxTargetBytes = 512;
// A body is only ever a pairing code.
inline constexpr std::size_t kMaxBodyBytes = 256;

struct HttpRequest {
    std::string method;
    std::string path;   // the target up to '?'
    std::string query;  // after '?', without it
    // Names in lower case, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the one header of that (lower-case) name; empty when absent.
    std::string_view Header(std::string_view name) const;
    int Count(std::string_view name) const;
};

enum class ParseStatus {
    Incomplete,  // more bytes may still make a request
    Complete,
    Refused,  // answer `status` with `reason` and close
};

struct ParseResult {
    ParseStatus status = ParseStatus::Incomplete;
    HttpRequest request;
    std::size_t consumed = 0;  // bytes of the request, header and body
    int http_status = 0;
    std::string reason;
};

ParseResult ParseHttpRequest(std::string_view received);

// The standard phrase of the statuses used here.
std::string_view StatusText(int status);

// A whole response that ends the connection. Every answer forbids caching, framing and
// guessing the content type, and keeps the page to its own origin.
std::string HttpResponse(int status, std::string_view content_type, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& extra_headers = {},
                         bool head_only = false);

// A refusal as plain text.
std::string HttpRefusal(int status, std::string_view text);

// The value of cookie `name` in a Cookie header; empty when absent.
std::string_view CookieValue(std::string_view cookie_header, std::string_view name);

// The value of `name` in an application/x-www-form-urlencoded body (digits need no
// decoding, and nothing else is ever looked for); empty when absent.
std::string_view FormValue(std::string_view body, std::string_view name);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace lumiroute::web
