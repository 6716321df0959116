#pragma once
// The maker's contact details: the one block that the system certificate and the About box's
// Support link read. The company and everything in it are invented, so every detail is visibly
// fictional: .example web and mail domains, telephone numbers from the range kept for fiction,
// and a town and postcode that do not exist.
#include <QString>

namespace kx {

struct MakerDetails {
    QString name;                         // the name line, in capitals
    QString address1, address2, address3; // street, town, county and postcode
    QString country;
    QString telephone, fax;
    QString email;
    QString web;         // shown on the certificate
    QString productWeb;  // where the certificate's logo links to
    QString supportPage; // the About box's "Support"
};

const MakerDetails& Maker();

} // namespace kx
