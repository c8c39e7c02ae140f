/*
 * Builds the framed preview panel: heading, outfit picture, status note and caption in one column.
 * show_url passes an address to the picture, whose status signal returns through _status_changed
 * to fill or hide the note. The caption is written only from show_url after construction, so
 * loading and error texts never replace it.
 */
#include <QLabel>
#include <QVBoxLayout>

#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

namespace kelvarn::ui::coordi_picker {

namespace {

// Notes and captions name typed items and carry error texts: they wrap inside the stage, a few lines
// at most, instead of widening or stretching it.
constexpr int NOTE_LINES = 3;

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new shared::bounded_label::BoundedLabel(text, shared::bounded_label::Fit::Wrap, parent);
    label->set_max_lines(NOTE_LINES);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

OutfitStage::OutfitStage(QWidget* parent, double pixel_scale) : QFrame(parent)
{
    setObjectName(QStringLiteral("coordiStage"));
    setStyleSheet(QStringLiteral(
        "QFrame#coordiStage {border:1px solid #625d99;border-radius:14px;\n"
        "    background:qradialgradient(cx:0.5,cy:0.45,radius:0.7,stop:0 #46436e,stop:0.6 #202c48,stop:1 #0b192d);}\n"
        "QFrame#coordiStage QLabel {background:transparent;border:0;color:#c9c2e8;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 6);

    heading = new QLabel(QStringLiteral("코디 미리보기"), this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    image = new PreviewImage(164, this);
    image->pixel_scale = pixel_scale;
    image->setMinimumWidth(0);
    image->setMaximumWidth(16777215);
    // Ignoring the width hint lets the layout choose the width, so a wide pixmap cannot push the
    // stage wider.
    image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(image);

    loading = note(QString(), this);
    // The picture already emitted its first status while being constructed, before this
    // connection, so the note starts empty and hidden.
    connect(image, &PreviewImage::status, this, &OutfitStage::_status_changed);
    loading->hide();
    layout->addWidget(loading);

    caption = note(QStringLiteral("코디를 고르면 미리 볼 수 있어요."), this);
    layout->addWidget(caption);

    image->setText(QStringLiteral("✧"));
}

void OutfitStage::_status_changed(const QString& text)
{
    loading->setText(text);
    loading->setVisible(!text.isEmpty());
}

void OutfitStage::show_url(const QString& url, const QString& caption_text, bool force)
{
    if (force || url != image->current_url())
        image->set_remote(url);
    // Comes after set_remote, which clears the label for an empty address and would wipe the
    // symbol.
    if (url.isEmpty())
        image->setText(QStringLiteral("✧"));
    caption->setText(caption_text);
}

} // namespace kelvarn::ui::coordi_picker
