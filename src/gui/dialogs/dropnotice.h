#ifndef DROPNOTICE_H
#define DROPNOTICE_H

// The notice of a drop that ended because the service did not answer its
// listing (SyncModelDrop::serviceNotResponding).
class DropNotice
{
public:
    // Not modal: the message stays until it is closed.
    static void showServiceNotResponding();
};

#endif // DROPNOTICE_H
