// The two option records as plain data: whole copies by their key tables.
#pragma once

class TIOParas;
class TOptionsInfo;

// Every stored property of From into To (Name and Tag stay).
void CopyPublished(TIOParas& To, const TIOParas& From);
void CopyPublished(TOptionsInfo& To, const TOptionsInfo& From);
