#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"
#include "l10n/app_localizations.h"

#include <QList>

namespace velmora::design {
class IconButton;
class SelectableText;
class StyledLabel;
class ThemeButton;
}

namespace velmora::meeting {

// "/meeting/ended": the summary after the user left a meeting or it ended. Tells who ended it, shows
// the duration and the meeting number with a copy action, a five-star rating for demonstration only,
// and leads back: rejoin through the pre-join (video), the meeting hall, or home.
class MeetingEndedPage : public navigation::Page
{
    Q_OBJECT
public:
    MeetingEndedPage(state::ProviderContainer &container, MeetingEndedRouteArgs args, QWidget *parent = nullptr);

    // "2 分 5 秒" / "2 min 5 sec": whole minutes toward zero, then the seconds modulo 60 (never negative).
    static QString formatDuration(qint64 seconds, const l10n::AppLocalizations &localizations);

    int rating() const { return m_rating; }
    void retranslate() override;

private:
    QString shownTitle() const;
    // The meeting number, or the room id when the number is empty.
    QString shownNumber() const;
    void setRating(int stars);
    void rejoin();
    void copyDetails();
    void goTo(const QString &location);

    MeetingEndedRouteArgs m_args;
    int m_rating = 0;

    design::StyledLabel *m_headline = nullptr;
    design::StyledLabel *m_title = nullptr;
    design::StyledLabel *m_reason = nullptr;
    design::StyledLabel *m_durationLabel = nullptr;
    design::StyledLabel *m_duration = nullptr;
    design::StyledLabel *m_numberLabel = nullptr;
    design::SelectableText *m_number = nullptr;
    design::IconButton *m_copy = nullptr;
    design::StyledLabel *m_rateHeading = nullptr;
    QList<design::IconButton *> m_stars;
    design::ThemeButton *m_rejoin = nullptr;
    design::ThemeButton *m_hall = nullptr;
    design::ThemeButton *m_home = nullptr;
};

} // namespace velmora::meeting
