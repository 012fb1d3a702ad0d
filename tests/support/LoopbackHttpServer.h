#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace DravoTest
{
// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests of the kit's network calls.
// It records every request (method, path, headers in their order, body) and answers each with
// the answer the test set last: a status and a body, after an optional delay, or by dropping the
// connection, or by holding it open without a word until the test releases it or the server
// stops. One connection per request ("Connection: close"); each is served on its own thread, so a
// held request never keeps the next one waiting. Any thread may set answers and read requests.
class LoopbackHttpServer
{
public:
    struct Header
    {
        juce::String name, value;
    };

    struct Request
    {
        juce::String method, path;
        std::vector<Header> headers; // in the order received
        juce::MemoryBlock body;

        // The value of the first header of that name (any letter case); empty when absent.
        juce::String header (const juce::String& name) const;
        bool hasHeader (const juce::String& name) const;
        juce::String bodyText() const { return body.toString(); }
    };

    struct Answer
    {
        int status = 200;
        juce::String body = "{}";
        juce::String contentType = "application/json";
        int delayMs = 0; // before the status line
        bool drop = false; // close the connection after reading the request, without an answer
        bool hold = false; // say nothing until releaseHeldRequests or the server stops
    };

    // Also clears the proxy variables of the test process and sets NO_PROXY to the loopback
    // hosts, so that curl never sends a loopback request through a proxy.
    // Any address of 127.0.0.0/8 may be bound; 127.0.0.1 unless the test needs a loopback host
    // that is not the usual one.
    explicit LoopbackHttpServer (const juce::String& bindAddress = "127.0.0.1");
    ~LoopbackHttpServer();

    // False when no loopback port could be bound; tests then skip.
    bool isListening() const { return port > 0; }
    int getPort() const { return port; }
    // "http://<bind address>:<port>" followed by the path.
    juce::String url (const juce::String& path = {}) const;

    void setAnswer (const Answer& answer);
    void answerWith (int status, const juce::String& body);

    std::vector<Request> getRequests() const;
    int getNumRequests() const;
    // Waits until at least that many requests were read completely, at most timeoutMs; true when
    // they came. The bound only keeps a broken client from hanging a test.
    bool waitForRequests (int count, int timeoutMs = 30000) const;
    // Waits until every connection taken so far has been answered or closed.
    bool waitUntilIdle (int timeoutMs = 30000) const;

    // Ends every held request by closing its connection.
    void releaseHeldRequests();

private:
    void acceptConnections();
    void serve (std::unique_ptr<juce::StreamingSocket> connection);
    bool readRequest (juce::StreamingSocket& connection, Request& request);

    juce::StreamingSocket listener;
    juce::String address;
    int port = 0;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping { false };

    mutable juce::CriticalSection lock;
    mutable juce::WaitableEvent changed;
    Answer answer;
    std::vector<Request> requests;
    int activeConnections = 0;
    std::atomic<int> releaseGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};
} // namespace DravoTest
