#pragma once

// A dialog shown by the client: the current one receives input and is drawn
// over the table; the client owns every dialog it shows and deletes it
// through this base.
class CDialog
{
public:
    CDialog();
    virtual ~CDialog();

    // Draws the dialog over the frame; called once per frame while shown.
    virtual void Draw();
};
