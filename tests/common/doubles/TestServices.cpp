/*
 * Installs the doubles' addresses; destruction restores the saved set.
 */
#include "common/doubles/TestServices.h"

namespace kx {

TestServices::TestServices() : saved_(Svc())
{
    Svc() = Services{&prompter, &dialogs, &shell, &clock, &folders};
}

TestServices::~TestServices() { Svc() = saved_; }

} // namespace kx
