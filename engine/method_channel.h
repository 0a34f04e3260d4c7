#pragma once

#include "binary_messenger.h"
#include "standard_codec.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quillmar::engine {

// The answer object of one incoming call: copies share it, and only the first answer is sent.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);

    void success(const EncodableValue &value = {}) const;
    void error(const QString &code, const QString &message, const EncodableValue &details = {}) const;
    void notImplemented() const;

private:
    std::shared_ptr<const BinaryReply> m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall &call, const MethodResult &result)>;
using MethodResponseHandler = std::function<void(MethodResponse response)>;

// A named channel of method calls in the standard method codec, usable from either side.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger &messenger, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return m_name; }

    void setMethodCallHandler(MethodCallHandler handler);

    // The response is dropped when the context object is gone by the time it arrives.
    void invokeMethod(const QString &method, const EncodableValue &arguments = {},
                      MethodResponseHandler onResponse = {}, QObject *context = nullptr);
    // Resumes with ChannelNotRegistered when no answer can come any more, including when the
    // context object is gone.
    QCoro::Task<MethodResponse> call(QString method, EncodableValue arguments = {}, QObject *context = nullptr);

private:
    BinaryMessenger &m_messenger;
    QString m_name;
    bool m_hasHandler = false;
};

} // namespace quillmar::engine
