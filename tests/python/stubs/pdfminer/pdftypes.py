class PDFObjRef:
    """An unresolved indirect reference, as the outside package models it."""

    def __init__(self, doc, objid, genno=0):
        self.doc = doc
        self.objid = objid
        self.genno = genno

    def __repr__(self):
        return "<PDFObjRef:%d>" % (self.objid,)

    def __eq__(self, other):
        return (
            isinstance(other, PDFObjRef)
            and self.objid == other.objid
            and self.genno == other.genno
        )

    def __hash__(self):
        return hash(("PDFObjRef", self.objid, self.genno))
