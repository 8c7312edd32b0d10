// The engine side that a web connection reports to: the web-request
// module's transport over the shell's URL connection. That module is not in
// this tree yet, so this is the least interface the connection delegate
// calls: the transport object is the opaque user data of the connection,
// and each static entry point forwards to its virtual handler.
//
// Threading: the handlers run on the connection's operation queue while the
// engine's web-request thread waits; never after ReleaseWebConnection.
//
//   class MyTransport : public TransportiPhone { ... handlers ... };
//   void* handle = CreateWebConnection(&transport, "GET", headers, url);
#pragma once

#include <cstdint>

class TransportiPhone
{
public:
    virtual ~TransportiPhone() {}

    // Only for a status of 400 or more; the text may be null.
    static void OnResponseStatus(void* udata, int64_t status, const char* text) { Of(udata).ResponseStatus(status, text); }
    // The header text is null for a response that is not HTTP.
    static void OnResponseHeaders(void* udata, int64_t status, uint32_t expectedLength, const char* headerText)
    {
        Of(udata).ResponseHeaders(status, expectedLength, headerText);
    }
    static void OnReceiveData(void* udata, const void* bytes, uint32_t length, uint32_t expectedLength)
    {
        Of(udata).ReceiveData(bytes, length, expectedLength);
    }
    static void OnSendProgress(void* udata, int64_t totalBytesWritten, int64_t totalBytesExpected)
    {
        Of(udata).SendProgress(totalBytesWritten, totalBytesExpected);
    }
    static void OnFailure(void* udata, int32_t code, const char* description) { Of(udata).Failure(code, description); }
    static void OnFinished(void* udata) { Of(udata).Finished(); }

protected:
    virtual void ResponseStatus(int64_t status, const char* text) = 0;
    virtual void ResponseHeaders(int64_t status, uint32_t expectedLength, const char* headerText) = 0;
    virtual void ReceiveData(const void* bytes, uint32_t length, uint32_t expectedLength) = 0;
    virtual void SendProgress(int64_t totalBytesWritten, int64_t totalBytesExpected) = 0;
    virtual void Failure(int32_t code, const char* description) = 0;
    virtual void Finished() = 0;

private:
    static TransportiPhone& Of(void* udata) { return *static_cast<TransportiPhone*>(udata); }
};
