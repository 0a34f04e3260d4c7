/*
 * Lays out an icon chip beside a title and a line of text, with the texts taking the spare width.
 */
#include "screens/onboarding/feature_row.h"

#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

FeatureRow::FeatureRow(AppIcon icon, const QString &title, const QString &line, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconChip(new IconView(icon, 20, &AppColors::accent), 40, 12), 0, Qt::AlignVCenter);
    // Has no parent yet; addLayout below hands the column and its labels to this widget.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledText(title, TextRole::titleSmall));
    texts->addWidget(new StyledText(line, TextRole::bodySmall));
    row->addLayout(texts, 1);
    // Names the row by its title alone.
    setAccessibleName(title);
}

} // namespace quillmar
