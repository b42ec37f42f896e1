;;; The message table. The library module knows its texts by number.

(setf cxmenumessg (make-array 272 :initial-element nil))

(loop for (index text) on
      '(;; Catalogues and menus

        ;; Loading
        29 "Part"
        30 "Load Library Part"
        31 "The package file does not exist. Correct its path in the catalogue"
        43 "The element"
        44 "is not in the database."
        45 "Check its name and its type in the catalogue."
        46 "The part could not be loaded from the database. Check the element there, then try again."
        47 "The load added no part or assembly. Check the package, or the catalogue's entry for it."
        50 "The package file is missing. Restore it, or correct its path in the catalogue"
        114 "WorkManager does not have this part:"
        115 "WorkManager cannot be asked for this part. Correct its name in the catalogue: it may hold no single quote or control character."
        122 "WorkManager does not answer. Start it, then try again."
        123 "WorkManager lacks its load macro, and the macro file wm_cx.mac is missing."
        124 "Restore that file in the installation folder (cv_path)."
        125 "The database reports:"
        133 "Correct the name in the catalogue, or have the part added to WorkManager."

        ;; Placing
        32 "Specify the target origin"
        33 "Origin"
        34 "Use last directions"
        35 "Z direction"
        36 "X direction"
        37 "Specify the target z direction"
        38 "Specify the target x direction"
        39 "Placed part"
        40 "Rotate 90"
        41 "The z and the x direction are parallel."
        42 "Give a direction that lies across the other one."
        53 "Reposition"
        104 "Source frame"
        105 "Target frame"
        106 "Specify the source origin on the part"
        107 "Specify the source z direction"
        108 "Specify the source x direction"
        111 "The owner cannot be the loaded assembly or lie inside it. Choose another owner."
        112 "Select the assembly that is to own the part"
        113 "Owner"
        171 "Centre of face"
        172 "Select a planar face"
        173 "Clear source"

        ;; These serve both a catalogue and a source frame.
        116 "A catalogue that names SDCORPCUSTOMIZEDIR needs that environment variable set; a placement needs a valid source frame."
        119 "The input is incomplete. A source frame needs an origin and both directions; a catalogue needs its twelve header lines.")
      by #'cddr
      do (setf (aref cxmenumessg index) text))
