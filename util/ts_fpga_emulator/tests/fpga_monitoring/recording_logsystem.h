#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "orv/logging/logsystem.h"

#include "journal.h"

namespace Orv::Utils::Testing {

// A log system whose loggers write every message, debug included, into a
// journal, synchronously and in call order, and which records the names asked
// for as "logger <name>".
class RecordingLogsystem : public Orv::Log::ILogsystem {
public:
    explicit RecordingLogsystem(Journal& journal)
        : m_Journal(journal)
        , m_Sink(std::make_shared<JournalSink>(journal))
    {
    }

    std::shared_ptr<spdlog::logger> getLogger(const std::string& name) override
    {
        return getLogger(name, spdlog::level::trace);
    }

    std::shared_ptr<spdlog::logger> getLogger(std::string name, spdlog::level::level_enum level) override
    {
        m_Journal.add("logger " + name);
        auto logger = std::make_shared<spdlog::logger>(std::move(name), m_Sink);
        logger->set_level(level);
        return logger;
    }

    void shutdown() override {}

private:
    class JournalSink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        explicit JournalSink(Journal& journal)
            : m_Journal(journal)
        {
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            m_Journal.add(std::string(message.payload.data(), message.payload.size()));
        }
        void flush_() override {}

    private:
        Journal& m_Journal;
    };

    Journal& m_Journal;
    std::shared_ptr<JournalSink> m_Sink;
};

}  // namespace Orv::Utils::Testing
