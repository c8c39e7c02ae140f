#pragma once
// The small square label that shows one remote image: a dash until the image arrives or when there is
// none, then the image cropped to its visible part and fitted with at least 6 pixels to each edge.

#include <optional>

#include <QLabel>
#include <QSet>
#include <QString>
#include <QVariant>

class QPixmap;

namespace kelvarn::shared::remote_images {

class RemoteImages;

// Derived kinds replace the virtual operations; the loader always calls them through the object. A kind
// that replaces show_placeholder calls it at the end of its own constructor, so a new label shows it.
class RemoteImageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit RemoteImageLabel(int size = 64, QWidget* parent = nullptr, bool pixel_art = true);

    // The lane of the loader that serves this label: "icons", or "preview" for a derived kind.
    virtual QString request_lane() const { return QStringLiteral("icons"); }

    // Clears the label and shows "—".
    virtual void show_placeholder();
    // Shows `pm` fitted into (size - 12) square through the "icons" loader's display cache.
    virtual void apply_pixmap(const QPixmap& pm);
    // Delivery of a request made with a size; the plain label ignores the size. A kind overriding
    // one overload adds `using RemoteImageLabel::apply_pixmap;`.
    virtual void apply_pixmap(const QPixmap& pm, const QVariant& size);
    // The failed state; the plain label shows the placeholder.
    virtual void show_error();

    // Asks this label's loader for `url` (empty for none).
    virtual void set_remote(const QString& url);
    // Withdraws a wait; empties current_url only when the label was waiting.
    void cancel_remote();

    // The URL this label asked for last; the loader delivers only while it still matches.
    const QString& current_url() const { return _current_url; }

    // Download deadline in milliseconds; the loader uses 12000 when absent.
    std::optional<int> request_timeout_ms;
    bool pixel_art;

protected:
    // For kinds that show a picture of their own (a default or a disk copy) without the loader.
    void set_current_url(const QString& url) { _current_url = url; }
    int _size;

private:
    friend class RemoteImages;
    QString _current_url;
    QSet<const RemoteImages*> _image_managers; // loaders that already watch this label's destruction
};

} // namespace kelvarn::shared::remote_images
