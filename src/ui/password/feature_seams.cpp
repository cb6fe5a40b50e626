#include "ui/password/feature_seams.h"

#include "strings/language.h"

namespace kxra::ui {

QString featureNotAvailableText(const QString& feature)
{
    if (strings::currentLanguage() == strings::Language::Japanese)
        return QStringLiteral("%1 はこのバージョンではまだ使用できません。").arg(feature);
    return QStringLiteral("%1 is not available in this version yet.").arg(feature);
}

} // namespace kxra::ui
