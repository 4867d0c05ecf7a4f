// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/web_http.h"

#include <algorithm>
#include <charconv>

namespace lumiroute::web {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Visible ASCII, blanks and tabs; anything else in a header value is refused.
bool IsFieldValue(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

ParseResult Refuse(int status, std::string reason) {
    ParseResult r;
    r.status = ParseStatus::Refused;
    r.http_status = status;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view HttpRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

int HttpRequest::Count(std::string_view name) const {
    return static_cast<int>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; }));
}

ParseResult ParseHttpRequest(std::string_view received) {
    // The end of the header section: an empty line, CRLF or a bare LF.
    std::size_t header_end = std::string_view::npos, body_start = 0;
    for (std::size_t i = received.find('\n'); i != std::string_view::npos; i = received.find('\n', i + 1)) {
        if (i + 1 < received.size() && received[i + 1] == '\n') {
            header_end = i + 1;
            body_start = i + 2;
            break;
        }
        if (i + 2 < received.size() && received[i + 1] == '\r' && received[i + 2] == '\n') {
            header_end = i + 1;
            body_start = i + 3;
            break;
        }
        if (i + 1 >= kMaxHeaderBytes) break;
    }
    if (header_end > kMaxHeaderBytes) {  // npos too: no end found yet
        if (received.size() >= kMaxHeaderBytes) return Refuse(431, "header section too large");
        return {};
    }

    ParseResult result;
    HttpRequest& request = result.request;
    std::string_view head = received.substr(0, header_end);
    bool first = true;
    while (!head.empty()) {
        const std::size_t eol = head.find('\n');
        std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            const std::size_t sp1 = line.find(' ');
            const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
                return Refuse(400, "malformed request line");
            const std::string_view method = line.substr(0, sp1);
            const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            const std::string_view version = line.substr(sp2 + 1);
            if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar))
                return Refuse(400, "malformed method");
            if (version != "HTTP/1.1" && version != "HTTP/1.0") return Refuse(505, "only HTTP/1.x");
            if (target.size() > kMaxTargetBytes) return Refuse(414, "target too long");
            if (target.empty() || target.front() != '/' || !std::all_of(target.begin(), target.end(), [](char c) {
                    return static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
                }))
                return Refuse(400, "malformed target");
            request.method = std::string(method);
            const std::size_t q = target.find('?');
            request.path = std::string(target.substr(0, q));
            if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
            continue;
        }
        if (request.headers.size() >= kMaxHeaderLines) return Refuse(431, "too many header lines");
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            return Refuse(400, "continuation lines are not taken");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Refuse(400, "malformed header line");
        const std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Refuse(400, "malformed header name");
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (!IsFieldValue(value)) return Refuse(400, "malformed header value");
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
        request.headers.emplace_back(std::move(lower), std::string(value));
    }

    // One Host, as HTTP/1.1 demands; the checks of the host and origin rely on it.
    if (request.Count("host") != 1) return Refuse(400, "exactly one Host header");
    if (request.Count("origin") > 1 || request.Count("cookie") > 1 || request.Count("content-length") > 1)
        return Refuse(400, "repeated header");
    if (request.Count("transfer-encoding") > 0) return Refuse(501, "no transfer codings");

    std::size_t length = 0;
    if (const std::string_view cl = request.Header("content-length"); !cl.empty()) {
        if (cl.size() > 6 || std::from_chars(cl.data(), cl.data() + cl.size(), length).ptr != cl.data() + cl.size())
            return Refuse(400, "malformed Content-Length");
        if (length > kMaxBodyBytes) return Refuse(413, "body too large");
    }
    if (received.size() - body_start < length) return {};
    request.body = std::string(received.substr(body_start, length));
    result.status = ParseStatus::Complete;
    result.consumed = body_start + length;
    return result;
}

std::string_view StatusText(int status) {
    switch (status) {
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 421: return "Misdirected Request";
        case 426: return "Upgrade Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Error";
    }
}

std::string HttpResponse(int status, std::string_view content_type, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& extra_headers, bool head_only) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(StatusText(status)) + "\r\n";
    if (!content_type.empty()) out += "Content-Type: " + std::string(content_type) + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out +=
        "Connection: close\r\n"
        "Cache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "X-Frame-Options: DENY\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "Content-Security-Policy: default-src 'self'; img-src 'self' data:; connect-src 'self'; "
        "frame-ancestors 'none'; form-action 'self'\r\n";
    for (const auto& [name, value] : extra_headers) out.append(name).append(": ").append(value).append("\r\n");
    out += "\r\n";
    if (!head_only) out += body;
    return out;
}

std::string HttpRefusal(int status, std::string_view text) {
    return HttpResponse(status, "text/plain; charset=utf-8", std::string(text) + "\n");
}

std::string_view CookieValue(std::string_view cookie_header, std::string_view name) {
    while (!cookie_header.empty()) {
        const std::size_t semi = cookie_header.find(';');
        const std::string_view pair = TrimBlanks(cookie_header.substr(0, semi));
        cookie_header = semi == std::string_view::npos ? std::string_view() : cookie_header.substr(semi + 1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    }
    return {};
}

std::string_view FormValue(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    }
    return {};
}

}  // namespace lumiroute::web
