#pragma once

// An audio playback service that records what its players were asked to do; a player can be told to
// fail when it plays.

#include "core/platform/audio_playback_plugin.h"
#include "core/platform/platform_exception.h"

#include <QStringList>

#include <map>
#include <memory>

namespace velmora::testing {

class FakeAudioPlayback : public platform::AudioPlaybackPlugin
{
public:
    class Player : public platform::AudioPlayer
    {
    public:
        Player(FakeAudioPlayback &owner, int number)
            : m_owner(owner)
            , m_number(number)
        {
        }
        ~Player() override
        {
            m_owner.calls.append(QStringLiteral("dispose %1").arg(m_number));
            m_owner.callbacks.erase(m_number);
        }

        void setCallbacks(Callbacks callbacks) override { m_owner.callbacks[m_number] = std::move(callbacks); }
        QCoro::Task<void> playAsset(QString assetPath) override
        {
            m_owner.calls.append(QStringLiteral("play %1 %2").arg(m_number).arg(assetPath));
            if (m_owner.failNextPlay) {
                m_owner.failNextPlay = false;
                throw platform::PlatformException(QStringLiteral("play-failed"), QStringLiteral("no output"));
            }
            co_return;
        }
        QCoro::Task<void> playBytes(QByteArray, QString) override { co_return; }
        QCoro::Task<void> pause() override { co_return; }
        QCoro::Task<void> resume() override { co_return; }
        QCoro::Task<void> stop() override
        {
            m_owner.calls.append(QStringLiteral("stop %1").arg(m_number));
            co_return;
        }
        platform::AudioPlayerState state() const override { return platform::AudioPlayerState::stopped; }
        std::optional<qint64> durationMs() const override { return std::nullopt; }
        qint64 positionMs() const override { return 0; }

    private:
        FakeAudioPlayback &m_owner;
        int m_number;
    };

    std::unique_ptr<platform::AudioPlayer> createPlayer() override
    {
        ++playersCreated;
        return std::make_unique<Player>(*this, playersCreated);
    }
    void playSystemAlertSound() override { calls.append(QStringLiteral("system alert")); }

    // How many times a play of the notice asset was asked for.
    int plays() const { return int(calls.filter(QStringLiteral("wav/notice.wav")).size()); }

    // The player `number` finishes what it plays, as its completion callback says; false when that
    // player is gone or listens to nothing.
    bool complete(int number)
    {
        const auto found = callbacks.find(number);
        if (found == callbacks.end() || !found->second.completed)
            return false;
        found->second.completed();
        return true;
    }

    QStringList calls;
    std::map<int, platform::AudioPlayer::Callbacks> callbacks; // by player number, while it exists
    int playersCreated = 0;
    bool failNextPlay = false;
};

} // namespace velmora::testing
