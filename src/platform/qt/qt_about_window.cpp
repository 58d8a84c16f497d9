#include "platform/qt/qt_about_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <vector>

namespace tarnwick::x11 {

namespace {

int whole(double points) { return static_cast<int>(std::lround(points)); }

/// The window's content: its labels, placed from their layouts whenever its size or fonts change.
class AboutView final : public QWidget {
 public:
  explicit AboutView(const AboutWindowLayout& layout) : _layout(layout) {
    for (const AboutLabelLayout& label_layout : layout.labels) {
      auto* label = new QLabel(QString::fromStdString(label_layout.text), this);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      // A line longer than its span wraps instead of being cut off.
      label->setWordWrap(true);
      QFont font = label->font();
      font.setPointSizeF(label_layout.font_size);
      font.setBold(label_layout.bold);
      label->setFont(font);
      if (label_layout.secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
      }
      _labels.push_back(label);
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place_labels();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    place_labels();
  }

 private:
  /// Each label spans the width less its inset on both sides and takes its natural height; it hangs
  /// below the previous label (or the top) or stands above the bottom by its offset.
  void place_labels() {
    int previous_bottom = 0;
    for (std::size_t i = 0; i < _labels.size() && i < _layout.labels.size(); ++i) {
      const AboutLabelLayout& label_layout = _layout.labels[i];
      QLabel* label = _labels[i];
      const int inset = whole(label_layout.side_inset);
      const int span = std::max(0, width() - 2 * inset);
      const int height = label->heightForWidth(span) > 0 ? label->heightForWidth(span) : label->sizeHint().height();
      const int top = label_layout.from_bottom ? this->height() - whole(label_layout.offset) - height
                                             : previous_bottom + whole(label_layout.offset);
      label->setGeometry(inset, top, span, height);
      if (!label_layout.from_bottom) previous_bottom = top + height;
    }
  }

  AboutWindowLayout _layout;
  std::vector<QLabel*> _labels;  // children of this view
};

}  // namespace

QtAboutWindow::QtAboutWindow(std::unique_ptr<QWidget> window) : _window(std::move(window)) {}

QtAboutWindow::~QtAboutWindow() = default;

void QtAboutWindow::show() {
  QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame = _window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    _window->move(frame.topLeft());
  }
  _window->show();
  _window->raise();
  _window->activateWindow();
}

std::unique_ptr<AboutWindow> QtAboutWindowFactory::make(const AboutWindowLayout& layout) {
  auto view = std::make_unique<AboutView>(layout);
  // A title bar with a close button only: no minimise, no maximise, no resizing.
  view->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::WindowStaysOnTopHint);
  view->setWindowTitle(QString::fromStdString(layout.title));
  view->setFixedSize(whole(layout.width), whole(layout.height));
  // Closing hides the window; the same one is shown again next time.
  view->setAttribute(Qt::WA_DeleteOnClose, false);
  view->setAttribute(Qt::WA_QuitOnClose, false);
  return std::make_unique<QtAboutWindow>(std::move(view));
}

}  // namespace tarnwick::x11
