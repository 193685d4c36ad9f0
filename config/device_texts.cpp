/*
 * Holds the general IMEI explanation in context "device", kept untranslated in a Tr_text, and
 * returns its text for the device tables.
 */
#include "config/device_texts.h"

#include "app/tr_text.h"

#include <QCoreApplication>

namespace {

// The text begins with two line breaks so that it can follow a column tooltip directly.
const Tr_text imei_explanation{
    "device",
    QT_TRANSLATE_NOOP("device", "\n\nIMEI это International Mobile Equipment Identity (международный\n"
                                "идентификатор мобильного оборудования) GSM-модема, установленного в\n"
                                "устройстве. IMEI присваивается модему при изготовлении и не совпадает\n"
                                "с IMEI никакого другого модема.\n\n"
                                "В этой программе IMEI используется в качестве адреса устройства на\n"
                                "сервере «zelvo_tq_server».\n\n"
                                "IMEI представляет собой 15-значное целое десятичное число.")};

} // namespace

QString device_imei_explanation() {
    return imei_explanation.text();
}
