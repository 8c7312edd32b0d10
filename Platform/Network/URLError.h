// The error codes a connection fails with, and their texts. The numbers are
// the ones the engine's web transport maps to its own result codes.
#pragma once

#include <string>

enum URLErrorCode
{
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    // A malformed URL, or a method or header field that was refused.
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorRedirectToNonExistentLocation = -1010,
    kURLErrorBadServerResponse = -1011,
    kURLErrorUserCancelledAuthentication = -1012,
    kURLErrorCannotDecodeContentData = -1016,
    // A redirect from https to http.
    kURLErrorInsecureRedirect = -1022,
    kURLErrorFileDoesNotExist = -1100,
    kURLErrorNoPermissionsToReadFile = -1102,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
};

struct URLError
{
    int code = kURLErrorUnknown;
    std::string description;
};
